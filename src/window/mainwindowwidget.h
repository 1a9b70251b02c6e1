#ifndef MAINWINDOWWIDGET_H
#define MAINWINDOWWIDGET_H

#include "core/languagetexts.h"
#include "process/devicerecords.h"
#include "process/upgradeflow.h"
#include "utilities/timeout.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class CloseQuestion;
class DeviceUpgrade;
class NoticeLine;
class QLabel;
class ScreenFit;

namespace Ui {
class MainWindowWidget;
}

// The tool's only window: a frameless panel, drawn at 1200 x 805 and scaled
// down to fit smaller screens, where the operator refreshes (finds the box)
// and upgrades it, in the language the product model starts with. The older
// panel (page 0) is built and kept current but never shown.
class MainWindowWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindowWidget(QWidget *parent = nullptr);
    ~MainWindowWidget() override;

    bool check_config_and_language();
    bool check_upgrade_configuration();
    void disable_controls();
    void enable_controls();
    void reset_device_labels();
    void apply_language_texts();
    void apply_tooltips();
    void show_contact(int language);
    void show_tool_version(int language);
    void show_wrong_indicator(const QString &text, int milliseconds);
    QString get_format_ver_from_raw(const QByteArray &raw);
    void set_progress_bar_value(DeviceUpgrade *engine, int target);

    // What the window holds, for the tests that look at it.
    int startup_check_count() const { return startup_ticks; }
    QStringList device_list() const { return devices; }
    int device_record_count() const { return device_versions.size(); }
    const LanguageTexts &language_texts() const { return texts; }

signals:
    // The operator asks for the station of a production line.
    void station_asked();

public slots:
    void on_btn_close_window_clicked();
    void on_btn_refresh_device_clicked();
    void on_btn_get_upg_dir_clicked();
    void on_btn_minimize_window_clicked();
    void on_btn_start_burn_clicked();
    void do_on_cb_show_valid_com_currentIndexChanged(int index);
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
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The path picked in the system's file-open dialog, empty when none was.
    virtual QString choose_file(const QString &caption, const QString &folder, const QString &filter);
    // Closes the tool. A refresh or an upgrade under way is stopped first
    // (its port closes) and the window closes once it has returned, so the
    // process ends the normal way.
    virtual void end_tool();

private:
    // What closing the tool now would interrupt.
    enum class RunPhase { kNothing, kTransfer, kBoxUpgrade };

    void fill_language_combo();
    int load_start_language();
    void show_idle_text();
    void run_startup_check();
    void animate_status();
    void connect_legacy_port_selector();
    QList<QLabel *> device_value_labels() const;
    void show_no_device();
    void show_looking();
    void ask_before_closing();
    // Marks the end of a refresh or an upgrade; true when the window closed
    // because the operator asked to close meanwhile.
    bool running_ended();
    void close_now();
    QString close_consequence() const;
    QString display_version(const QString &entry) const;
    static RunPhase phase_of(UpgradeFlow::Stage stage);
    void show_upgrade_stage(UpgradeFlow::Stage stage);
    QString stage_activity(UpgradeFlow::Stage stage) const;
    QString wait_activity(UpgradeFlow::Wait wait) const;
    void handle_burn_progress(DeviceUpgrade *engine, const QString &status, int value);
    void show_toast(const QString &title, const QString &message);
    void count_hidden_entry_press();
    void refuse_direct_burn();
    void withdraw_close_question();
    void show_flow(UpgradeFlow &flow);
    QStringList find_boxes_for_legacy_panel();
    void show_failed_end(const UpgradeFlow &flow);
    void select_start_language(int language);
    void show_legacy_burn_result(int result, int seconds);

    Ui::MainWindowWidget *ui;
    bool dragging = false;
    int press_x = 0;
    int press_y = 0;
    QTimer startup_timer;
    bool busy = false;
    TimeOut upgrade_timeout;
    // When the last presses of the hidden direct-burn entry came, on a monotonic clock.
    QElapsedTimer press_clock;
    QList<qint64> recent_presses;
    QList<DeviceInfo> device_ids;
    QList<SnCodeInfo> device_versions;
    int click_count = 0;
    LanguageTexts texts;
    int startup_ticks = 0;
    bool initialised = false;
    int current_language = 0;
    QStringList devices;
    int last_progress = 0;
    // The line above the status: a running upgrade's stage and seconds, or a warning.
    NoticeLine *notice_line = nullptr;
    QTimer *status_anim_timer = nullptr;
    int anim_dots = 0;
    ScreenFit *screen_fit = nullptr;
    RunPhase run_phase = RunPhase::kNothing;
    // A refresh or an upgrade is running now; unlike `busy`, it ends with it.
    bool running = false;
    // The upgrade running now, which closing stops.
    UpgradeFlow *running_flow = nullptr;
    DeviceUpgrade *running_engine = nullptr;
    // The operator chose to close while something ran.
    bool close_when_stopped = false;
    QPointer<CloseQuestion> close_question;
};

#endif
