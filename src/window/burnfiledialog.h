#ifndef BURNFILEDIALOG_H
#define BURNFILEDIALOG_H

#include "core/languagetexts.h"
#include "process/communication.h"
#include "process/engineresults.h"
#include "window/paneldialog.h"

#include <memory>

class DeviceUpgrade;

namespace Ui {
class BurnFileDialog;
}

// Sends one ready-made firmware or package file straight to the box, without
// packing: the operator picks the file, presses start and watches the bar.
// The dialog owns an upgrade engine for the port it was opened with, so the
// box's port stays taken until the dialog is destroyed.
class BurnFileDialog : public PanelDialog
{
    Q_OBJECT

public:
    // x, y: screen position of the window that opens the dialog; its toasts
    // appear next to that window. An empty port gives a dialog that can only
    // tell the operator to refresh and open it again.
    BurnFileDialog(int x, int y, const QString &port, const QString &ini_path, QWidget *parent = nullptr);
    ~BurnFileDialog() override;

    // Shows the dialog in the operator's language; until then it shows its
    // built-in texts.
    void use_language(const LanguageTexts &language);

    // What the operator reads below the bar for a failed transfer.
    QString result_text(EngineResult result, LinkError cause) const;
    // What the operator reads when a file cannot be sent, the file's path last.
    QString file_problem_text(const QString &path) const;

protected:
    // The path picked in the system's file-open dialog, empty when none was.
    virtual QString choose_file(const QString &caption, const QString &folder, const QString &filter);

private slots:
    void on_btn_close_dialog_clicked();
    void on_btn_select_firm_clicked();
    void on_btn_burn_start_clicked();

private:
    QString path_in_field() const;
    // A file that cannot be sent, or is not this product's, is refused with a
    // notice that says why.
    bool refused(const QString &path);
    void apply_texts();
    void show_progress(int value);
    void show_result(EngineResult result, const QString &path, int seconds);
    void show_notice(const QString &text, int msec);
    void set_choice_enabled(bool enabled);

    Ui::BurnFileDialog *ui;
    LanguageTexts texts;
    bool has_port = false;
    QString file_folder;
    int pos_x;
    int pos_y;
    std::unique_ptr<DeviceUpgrade> engine;
};

#endif
