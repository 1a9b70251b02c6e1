#ifndef MAINWINDOWWIDGET_H
#define MAINWINDOWWIDGET_H

#include "core/languagetexts.h"
#include "process/communication.h"
#include "process/devicecheck.h"
#include "process/devicerecords.h"
#include "process/runtimings.h"
#include "process/engineresults.h"
#include "utilities/timeout.h"
#include "window/filechoice.h"
#include "window/pressseries.h"
#include "window/windowjob.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class CloseGuard;
class LegacyPanel;
class PanelLanguage;
class NoticeLine;
class QLabel;
class RunView;
class ScreenFit;
class UpgradeFlow;

namespace Ui {
class MainWindowWidget;
}

// The tool's only window: a frameless panel, drawn at 1200 x 805 and scaled
// down to fit smaller screens, where the operator refreshes (finds the box)
// and upgrades it, in the language the product model starts with. The older
// panel (page 0) is built and kept current but never shown. A refresh, an
// upgrade or a burn runs on a thread of its own (WindowJob); the window only
// shows what it reports, so it stays free to draw and to be dragged.
class MainWindowWidget : public QWidget
{
    Q_OBJECT

public:
    // timings: the pauses and bounds of the window's runs.
    explicit MainWindowWidget(const RunTimings &timings = RunTimings(), QWidget *parent = nullptr);
    ~MainWindowWidget() override;

    bool check_config_and_language();
    bool check_upgrade_configuration();
    void reset_device_labels();
    void apply_language_texts();
    void show_tool_version(int language);
    void show_wrong_indicator(const QString &text, int milliseconds);

    // What the window holds, for the tests that look at it.
    int startup_check_count() const { return startup_ticks; }
    QStringList device_list() const { return devices; }
    int device_record_count() const { return device_versions.size(); }
    const LanguageTexts &language_texts() const { return texts; }
    // A refresh, an upgrade or a burn is running.
    bool is_running() const { return job->is_running(); }

signals:
    // A refresh, an upgrade or a burn has ended and the window shows its end
    // (or closed, when the operator asked to close meanwhile).
    void run_ended();
    // The operator asks for the station of a production line.
    void station_asked();

public slots:
    void on_btn_close_window_clicked();
    void on_btn_refresh_device_clicked();
    void on_btn_get_upg_dir_clicked();
    void on_btn_minimize_window_clicked();
    void on_btn_start_burn_clicked();
    void on_btn_direct_burn_clicked();
    void on_btn_show_help_clicked();
    void on_cb_panel_lang_select_currentIndexChanged(int index);
    void on_btn_new_refresh_clicked();
    void on_btn_new_start_upg_clicked();
    void on_btn_station_clicked();
    void on_btn_new_help_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Asks for a file in the system's file-open dialog; `chosen` gets the
    // path picked, empty when none was.
    virtual void choose_file(const QString &caption, const QString &folder, const QString &filter,
                             FileChoice::Chosen chosen);
    // Closes the tool. A refresh or an upgrade under way is stopped first
    // (its port closes) and the window closes once it has returned, so the
    // process ends the normal way.
    virtual void end_tool();

private:
    void set_up_frame();
    void make_parts();
    void start_timers();
    void set_up_language();
    void set_up_keys();
    void set_controls_enabled(bool enabled);
    void show_idle_text();
    void run_startup_check();
    // Runs work on the job's thread; `ended` shows its end on the window's.
    void start_job(WindowJob::Work work, void (MainWindowWidget::*ended)(), QObject *resident = nullptr);
    void job_finished();
    void refresh_ended();
    void legacy_refresh_ended();
    void take_found_boxes();
    void take_found_records();
    void start_upgrade(const QString &entry, const SnCodeInfo &record);
    void upgrade_ended();
    void legacy_burn_ended();
    void close_now();
    void show_toast(const QString &title, const QString &message);
    void show_language_missing();
    void count_hidden_entry_press();
    void refuse_direct_burn();
    void select_start_language(int language);

    Ui::MainWindowWidget *ui;
    const RunTimings timings;
    bool dragging = false;
    int press_x = 0;
    int press_y = 0;
    QTimer startup_timer;
    bool busy = false;
    // Armed when a run starts; the upgrade's own waits arm it again.
    TimeOut run_clock;
    PressSeries hidden_entry;
    QList<DeviceInfo> device_ids;
    QList<SnCodeInfo> device_versions;
    LanguageTexts texts;
    int startup_ticks = 0;
    bool initialised = false;
    int current_language = 0;
    QStringList devices;
    // The line above the status: a running upgrade's stage and seconds, or a warning.
    NoticeLine *notice_line = nullptr;
    ScreenFit *screen_fit = nullptr;
    std::unique_ptr<PanelLanguage> panel_language;
    LegacyPanel *legacy_panel = nullptr;
    RunView *run_view = nullptr;
    WindowJob *job = nullptr;
    void (MainWindowWidget::*after_job)() = nullptr;
    // Written by the job while it runs, read once it has ended.
    FoundBoxes found;
    bool run_verified = false;
    EngineResult burn_result = EngineResult::kSucceeded;
    LinkError burn_cause = LinkError::kNone;
    // The running upgrade, and the texts it reports in.
    std::unique_ptr<UpgradeFlow> flow;
    LanguageTexts run_texts;
    // The operator chose to close while something ran.
    bool close_when_stopped = false;
    CloseGuard *close_guard = nullptr;
};

#endif
