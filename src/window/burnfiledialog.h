#ifndef BURNFILEDIALOG_H
#define BURNFILEDIALOG_H

#include "core/languagetexts.h"
#include "process/runtimings.h"
#include "window/filechoice.h"
#include "process/communication.h"
#include "process/engineresults.h"
#include "window/paneldialog.h"

#include <QElapsedTimer>

#include <memory>

class Uart;
class WindowJob;

namespace Ui {
class BurnFileDialog;
}

// Sends one ready-made firmware or package file straight to the box, without
// packing: the operator picks the file, presses start and watches the bar.
// The dialog holds the port it was opened with until it closes; a burn lets
// go of it for an upgrade engine on a thread of its own (WindowJob) and takes
// it again once the engine is gone. Closing during a burn stops the burn
// and closes once it has returned, so the port is free when the dialog is.
class BurnFileDialog : public PanelDialog
{
    Q_OBJECT

public:
    // x, y: screen position of the window that opens the dialog; its toasts
    // appear next to that window. An empty port gives a dialog that can only
    // tell the operator to refresh and open it again.
    BurnFileDialog(int x, int y, const QString &port, const QString &ini_path, QWidget *parent = nullptr);
    ~BurnFileDialog() override;

    // The pauses of the burns from now on; the shipped ones until set.
    void set_timings(const RunTimings &chosen) { timings = chosen; }
    bool is_burning() const;

    // Shows the dialog in the operator's language; until then it shows its
    // built-in texts.
    void use_language(const LanguageTexts &language);

    // What the operator reads below the bar for a failed transfer.
    QString result_text(EngineResult result, LinkError cause) const;
    // What the operator reads when a file cannot be sent, the file's path last.
    QString file_problem_text(const QString &path) const;

    // The close button, Escape and the window's own close end here.
    void reject() override;
    void done(int result) override;

signals:
    // A burn's progress, told from the job's thread and shown on the window's.
    void burn_progressed(int value);

protected:
    // Asks for a file in the system's file-open dialog; `chosen` gets the
    // path picked, empty when none was.
    virtual void choose_file(const QString &caption, const QString &folder, const QString &filter,
                             FileChoice::Chosen chosen);

private slots:
    void on_btn_close_dialog_clicked();
    void on_btn_select_firm_clicked();
    void on_btn_burn_start_clicked();

private:
    QString path_in_field() const;
    // A file that cannot be sent, or is not this product's, is refused with a
    // notice that says why.
    bool refused(const QString &path);
    void take_file(const QString &path);
    void start_burn(const QString &path);
    void burn_ended();
    void hold_port();
    void apply_texts();
    void show_progress(int value);
    void show_result(EngineResult result, const QString &path, int seconds);
    void show_notice(const QString &text, int msec);
    void set_choice_enabled(bool enabled);

    Ui::BurnFileDialog *ui;
    LanguageTexts texts;
    RunTimings timings;
    QString port_entry;
    QString config_path;
    QString file_folder;
    int pos_x;
    int pos_y;
    // The port while no burn runs; the burn's engine holds it meanwhile.
    std::unique_ptr<Uart> port_hold;
    WindowJob *job = nullptr;
    // Written by the burn while it runs, read once it has ended.
    bool prepared = false;
    EngineResult burn_result = EngineResult::kSucceeded;
    LinkError burn_cause = LinkError::kNone;
    QString burn_path;
    QElapsedTimer burn_clock;
    // The operator closed the dialog while a burn ran.
    bool close_when_stopped = false;
};

#endif
