#include "window/mainwindowwidget.h"
#include "ui_mainwindowwidget.h"

#include "utilities/logentry.h"
#include "core/messagetables.h"
#include "core/toolversion.h"
#include "process/deviceupgrade.h"
#include "process/failurewording.h"
#include "process/upgradeconfigcheck.h"
#include "process/upgradeflow.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"
#include "window/burnfiledialog.h"
#include "window/busydots.h"
#include "window/closeguard.h"
#include "window/elidinglabels.h"
#include "window/legacypanel.h"
#include "window/noticeline.h"
#include "window/panellanguage.h"
#include "window/runview.h"
#include "window/screenfit.h"
#include "window/toast.h"
#include "window/windowfonts.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

constexpr int kStartupCheckMsec = 500;
// The run's clock: armed at the start, so its elapsed seconds count the whole run.
constexpr int kRunClockMsec = 1000;
constexpr int kRefusalToastMsec = 3000;

const char kWindowIcon[] = ":/pic/pic/k7q2-upgrader.png";


}

MainWindowWidget::MainWindowWidget(const RunTimings &timings, QWidget *parent)
    : QWidget(parent), ui(new Ui::MainWindowWidget), timings(timings)
{
    ui->setupUi(this);
    set_up_frame();
    make_parts();
    start_timers();
    set_up_language();
    set_up_keys();
    LOG_ENTRY() << "启动完成，升级固件为" << Configs::get_instance()->get_raw_data("app", "app_modal").toString();
}

// Frameless, but a window of its own: a task-bar entry, and minimised and
// closed by the window system like any other.
void MainWindowWidget::set_up_frame()
{
    setWindowTitle(ToolVersion::window_title());
    setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->btn_direct_burn->setEnabled(false);
    ui->btn_show_help->hide();
    ui->lb_new_wrong_indicator->hide();
}

// The parts that show the panels, and the job whose end the window shows.
void MainWindowWidget::make_parts()
{
    screen_fit = new ScreenFit(this);
    new ElidingLabels({ui->lb_new_device, ui->lb_new_dev_ver}, this);
    new BusyDots(ui->lb_new_status, texts, this);
    panel_language = std::make_unique<PanelLanguage>(ui, screen_fit);
    const DeviceLabels::Fields device_fields {
        ui->lb_show_type_text,   ui->lb_show_model_text,  ui->lb_show_version_text, ui->lb_show_serial_text,
        ui->lb_show_version_tx1, ui->lb_show_version_tx2, ui->lb_show_version_rx,   ui->lb_show_version_box,
        ui->lb_show_tx1_rtx,     ui->lb_show_tx2_rtx,     ui->lb_show_rx_rtx};
    legacy_panel = new LegacyPanel({ui->cb_show_valid_com, ui->le_show_dir_select, ui->lb_show_running_status,
                                    ui->pgb_show_upg_status, device_fields},
                                   texts, device_ids, device_versions, this);
    notice_line = new NoticeLine(ui->lb_new_wrong_indicator, this);
    run_view = new RunView({ui->lb_new_device, ui->lb_new_dev_ver, ui->lb_new_status, ui->lb_new_failure_reason,
                            ui->lb_new_next_step, ui->lb_show_running_status, ui->pb_new_progress,
                            ui->pgb_show_upg_status},
                           notice_line, texts, this);
    close_guard = new CloseGuard(texts, run_view, this);
    connect(run_view, &RunView::phase_changed, close_guard, &CloseGuard::follow_run);
    connect(close_guard, &CloseGuard::close_confirmed, this, &MainWindowWidget::end_tool);
    job = new WindowJob(this);
    connect(job, &WindowJob::finished, this, &MainWindowWidget::job_finished);
}

void MainWindowWidget::start_timers()
{
    connect(&startup_timer, &QTimer::timeout, this, &MainWindowWidget::show_idle_text);
    connect(&startup_timer, &QTimer::timeout, this, &MainWindowWidget::run_startup_check);
    startup_timer.start(kStartupCheckMsec);
}

void MainWindowWidget::set_up_language()
{
    panel_language->fill_language_list();
    const int start_language = PanelLanguage::load_start_language(texts);
    WindowFonts::apply(start_language);
    select_start_language(start_language);
    apply_language_texts();
    initialised = true;
    show_tool_version(start_language);
    ui->cb_panel_lang_select->setEditable(false);
    // The list takes the colours of its own style-sheet rule, not the white of the closed box.
    ui->cb_panel_lang_select->setItemDelegate(new QStyledItemDelegate(ui->cb_panel_lang_select));
}

// Return presses whichever of the two actions has the focus; F1 opens the help.
void MainWindowWidget::set_up_keys()
{
    ui->btn_close_window->setFocusPolicy(Qt::NoFocus);
    ui->btn_minimize_window->setFocusPolicy(Qt::NoFocus);
    ui->btn_new_refresh->setDefault(true);
    ui->btn_new_start_upg->setAutoDefault(true);
    ui->btn_new_refresh->setFocus();
    auto *help_key = new QShortcut(QKeySequence::HelpContents, this);
    connect(help_key, &QShortcut::activated, this, &MainWindowWidget::on_btn_new_help_clicked);
}

MainWindowWidget::~MainWindowWidget()
{
    // What still runs reports to the panel: it stops before the panel goes.
    delete job;
    delete ui;
}

// The selector shows the language the window starts in; selecting it while
// the window is still being built applies it without saving it as a choice.
void MainWindowWidget::select_start_language(int language)
{
    if (language >= 0 && language < ui->cb_panel_lang_select->count()) {
        const QSignalBlocker quiet(ui->cb_panel_lang_select);
        ui->cb_panel_lang_select->setCurrentIndex(language);
    }
    current_language = language;
    panel_language->show_contact(texts, language);
}

bool MainWindowWidget::check_config_and_language()
{
    Configs *configs = Configs::get_instance();
    if (!configs->file_exist()) {
        show_toast(QString::fromUtf8(MessageTables::kConfigMissingTitle),
                   QString::fromUtf8(MessageTables::kConfigMissingMessage)
                       + InstallationFolder::settings_places().join(QLatin1Char('\n')));
        return false;
    }
    if (!texts.lang_exist()) {
        show_language_missing();
        return false;
    }
    return true;
}

// The shipped upgrade configuration and the images it names are looked at
// before any box is asked; what is wrong stays on the panel, and the boxes
// found stay listed for the next try.
bool MainWindowWidget::check_upgrade_configuration()
{
    const UpgradeConfigCheck check(QFileInfo(UpgradeFlow::internal_upg_place()).absoluteFilePath(),
                                   *Configs::get_instance());
    if (check.is_fine())
        return true;
    LOG_ENTRY() << "upgrade refused before any box was asked:" << check.problem_text();
    run_view->show_refused_configuration(check.problem_text());
    return false;
}

void MainWindowWidget::show_toast(const QString &title, const QString &message)
{
    auto *toast = new Toast(pos().x(), pos().y(), title, message, false, this);
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->open();
}

// The direct burn's button stays off: its entry is the hidden one. The help
// stays on through a run; the language and the station wait for its end,
// look it, and say so on hover.
void MainWindowWidget::set_controls_enabled(bool enabled)
{
    for (QWidget *control : {static_cast<QWidget *>(ui->btn_get_upg_dir), static_cast<QWidget *>(ui->btn_refresh_device),
                             static_cast<QWidget *>(ui->btn_start_burn), static_cast<QWidget *>(ui->btn_show_help),
                             static_cast<QWidget *>(ui->btn_new_refresh), static_cast<QWidget *>(ui->btn_new_start_upg),
                             static_cast<QWidget *>(ui->cb_panel_lang_select), static_cast<QWidget *>(ui->btn_station)})
        control->setEnabled(enabled);
    ui->cb_panel_lang_select->setToolTip(enabled ? texts.tooltip_cb_lang_select : texts.op_msg_tip_after_run);
    ui->btn_station->setToolTip(enabled ? QString() : texts.op_msg_tip_after_run);
    ui->btn_direct_burn->setEnabled(false);
    ui->cb_panel_lang_select->setEditable(false);
    // The style sheet is applied again so the enabled box takes its colours.
    ui->cb_panel_lang_select->setStyleSheet(ui->cb_panel_lang_select->styleSheet());
}

void MainWindowWidget::reset_device_labels()
{
    legacy_panel->reset_device_fields();
}

// A language change re-words what the panel shows; it never forgets the box.
void MainWindowWidget::apply_language_texts()
{
    panel_language->apply(texts);
    reset_device_labels();
    run_view->show_again();
}

// The program's own version, the same in every language.
void MainWindowWidget::show_tool_version(int)
{
    ui->lb_top_pan_show_tool_ver->setText(ToolVersion::panel_text());
}

void MainWindowWidget::show_language_missing()
{
    show_toast(QString::fromUtf8(MessageTables::kLanguageMissingTitle),
               QString::fromUtf8(MessageTables::kLanguageMissingMessage));
}

void MainWindowWidget::show_wrong_indicator(const QString &text, int milliseconds)
{
    notice_line->warn(text, milliseconds);
}

void MainWindowWidget::on_cb_panel_lang_select_currentIndexChanged(int index)
{
    if (!texts.check_lang_exist(index)) {
        show_language_missing();
        ui->cb_panel_lang_select->setCurrentIndex(current_language);
        return;
    }
    texts.load_language(index);
    WindowFonts::apply(index);
    current_language = index;
    if (initialised) {
        Configs::get_instance()->save_last_language(index);
        Configs::get_instance()->save_chosen_language(index);
    }
    apply_language_texts();
    panel_language->show_contact(texts, index);
    show_tool_version(index);
    if (!texts.lang_exist() && initialised)
        show_language_missing();
}

void MainWindowWidget::show_idle_text()
{
    if (!busy)
        ui->lb_show_running_status->setText(texts.op_msg_status_idle);
}

void MainWindowWidget::run_startup_check()
{
    if (!check_config_and_language())
        LOG_ENTRY() << "Configure Not Found";
    ++startup_ticks;
    startup_timer.stop();
}

void MainWindowWidget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    dragging = true;
    press_x = qRound(event->localPos().x());
    press_y = qRound(event->localPos().y());
    count_hidden_entry_press();
}

// A series of presses opens the direct burn; while a refresh or an upgrade
// runs, the operator is told why it does not open.
void MainWindowWidget::count_hidden_entry_press()
{
    if (!hidden_entry.press())
        return;
    if (job->is_running()) {
        LOG_ENTRY() << "has not get into the direct burn, is working";
        refuse_direct_burn();
        return;
    }
    on_btn_direct_burn_clicked();
    LOG_ENTRY() << "has get into the direct burn";
}

// The notice goes without a modal loop of its own: the operator may go on
// watching the run, or close the tool, while it shows.
void MainWindowWidget::refuse_direct_burn()
{
    auto *toast = new Toast(pos().x(), pos().y(), texts.op_msg_direct_refused_running, kRefusalToastMsec, true, this);
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->show();
}

void MainWindowWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging)
        move(pos() + event->pos() - QPoint(press_x, press_y));
    event->ignore();
}

void MainWindowWidget::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    event->accept();
}

void MainWindowWidget::on_btn_station_clicked()
{
    LOG_ENTRY() << "station asked for";
    emit station_asked();
}

void MainWindowWidget::on_btn_close_window_clicked()
{
    LOG_ENTRY() << "close window";
    if (run_view->phase() == RunView::Phase::kNothing)
        end_tool();
    else
        close_guard->ask();
}

void MainWindowWidget::end_tool()
{
    if (!job->is_running()) {
        close_now();
        return;
    }
    close_when_stopped = true;
    job->stop();
}

void MainWindowWidget::start_job(WindowJob::Work work, void (MainWindowWidget::*ended)(), QObject *resident)
{
    after_job = ended;
    job->start(std::move(work), resident);
}

// The window shows the end of what ran, unless the operator asked to close
// meanwhile: then it closes now.
void MainWindowWidget::job_finished()
{
    if (close_when_stopped)
        close_now();
    else
        (this->*after_job)();
    emit run_ended();
}

// The window is the tool's last one: once it closes, the application's
// event loop ends and the process with it.
void MainWindowWidget::close_now()
{
    LOG_ENTRY() << "the tool closes";
    run_view->set_phase(RunView::Phase::kNothing);
    close_guard->withdraw();
    close();
}

// Closing from the task bar or the keyboard asks like the close button; with
// nothing running the window simply closes and the tool ends.
void MainWindowWidget::closeEvent(QCloseEvent *event)
{
    if (run_view->phase() == RunView::Phase::kNothing) {
        event->accept();
        return;
    }
    event->ignore();
    close_guard->ask();
}

void MainWindowWidget::on_btn_minimize_window_clicked()
{
    LOG_ENTRY() << "minimize the window";
    window()->showMinimized();
}

void MainWindowWidget::on_btn_new_refresh_clicked()
{
    LOG_ENTRY() << "start refresh";
    if (!check_config_and_language())
        return;
    busy = true;
    set_controls_enabled(false);
    ui->lb_show_running_status->setText(texts.op_msg_refreshing);
    run_view->show_looking();
    start_job(
        [this](WindowJob::StopHook &stop) {
            DeviceCheck check;
            stop = [&check] { check.stop(); };
            found = check.find_boxes();
        },
        &MainWindowWidget::refresh_ended);
}

void MainWindowWidget::refresh_ended()
{
    take_found_boxes();
    set_controls_enabled(true);
    ui->pgb_show_upg_status->setValue(0);
    if (devices.isEmpty())
        reset_device_labels();
    run_view->show_found(devices);
    busy = false;
    // A box found is upgraded next; otherwise the operator looks again.
    (devices.isEmpty() ? ui->btn_new_refresh : ui->btn_new_start_upg)->setFocus();
    LOG_ENTRY() << "refresh finish get" << devices.size() << "devices";
}

void MainWindowWidget::take_found_boxes()
{
    devices = found.entries;
    take_found_records();
}

// The records of the last refresh, whichever panel made it; the older
// panel keeps its boxes' entries in its own port list.
void MainWindowWidget::take_found_records()
{
    device_ids = found.ids;
    device_versions = found.records;
}

void MainWindowWidget::on_btn_refresh_device_clicked()
{
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "start refresh";
    busy = true;
    set_controls_enabled(false);
    ui->lb_show_running_status->setText(texts.op_msg_refreshing);
    start_job(
        [this](WindowJob::StopHook &stop) {
            DeviceCheck check;
            stop = [&check] { check.stop(); };
            found = check.find_boxes();
        },
        &MainWindowWidget::legacy_refresh_ended);
}

// The legacy panel's refresh keeps the same lists as the main panel's, and
// says in a toast what it found.
void MainWindowWidget::legacy_refresh_ended()
{
    take_found_records();
    legacy_panel->show_ports(found.entries);
    set_controls_enabled(true);
    legacy_panel->show_refresh_end(found.entries.size());
    busy = false;
    LOG_ENTRY() << "refresh finish get" << found.entries.size() << "devices";
}

void MainWindowWidget::on_btn_new_start_upg_clicked()
{
    LOG_ENTRY() << "start burn button click,尝试升级";
    if (!check_config_and_language() || !check_upgrade_configuration())
        return;
    set_controls_enabled(false);
    run_view->clear_last_end();
    busy = true;
    run_clock.set_time_out_msec(kRunClockMsec);
    if (devices.isEmpty() || device_versions.isEmpty()) {
        LOG_ENTRY() << "no device detect";
        run_view->show_nothing_to_upgrade();
        set_controls_enabled(true);
        ui->btn_new_refresh->setFocus();
        return;
    }

    start_upgrade(devices.first(), device_versions.first());
}

// The flow runs on the job's thread with a copy of the texts of now, and
// reports to the panel through its signals.
void MainWindowWidget::start_upgrade(const QString &entry, const SnCodeInfo &record)
{
    run_texts = texts;
    flow = std::make_unique<UpgradeFlow>(run_texts, run_clock);
    flow->set_timings(timings);
    run_view->watch(flow.get());
    if (!device_ids.isEmpty())
        flow->set_box_model(model_of(device_ids.first()));
    notice_line->begin_activity(texts.op_msg_stage_preparing);
    UpgradeFlow *running = flow.get();
    start_job(
        [this, running, entry, record](WindowJob::StopHook &stop) {
            stop = [running] { running->stop(); };
            run_verified = running->run(entry, record);
        },
        &MainWindowWidget::upgrade_ended, running);
}

void MainWindowWidget::upgrade_ended()
{
    run_view->set_phase(RunView::Phase::kNothing);
    close_guard->withdraw();
    if (run_verified)
        run_view->show_verified_end(flow->run_seconds(), flow->units_before(), flow->units_after());
    else
        run_view->show_failed_end(*flow);
    flow.reset();
    notice_line->end_activity();
    devices.clear();
    device_versions.clear();
    set_controls_enabled(true);
    // The lists are empty now: the next box needs a refresh first.
    ui->btn_new_refresh->setFocus();
}

void MainWindowWidget::choose_file(const QString &caption, const QString &folder, const QString &filter,
                                   FileChoice::Chosen chosen)
{
    FileChoice::ask(this, caption, folder, filter, std::move(chosen));
}

void MainWindowWidget::on_btn_get_upg_dir_clicked()
{
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "start get_upg_dir";
    const QString folder = Configs::get_instance()->get_last_path();
    LOG_ENTRY() << "open folder" << folder;
    choose_file(texts.op_msg_refresh_find_ini_file, folder, texts.op_msg_refresh_find_ini_file_config,
                [this](const QString &path) { legacy_panel->take_config_file(path); });
}

void MainWindowWidget::on_btn_start_burn_clicked()
{
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "start burn button click";
    set_controls_enabled(false);
    ui->pgb_show_upg_status->setValue(0);
    busy = true;
    run_clock.set_time_out_msec(kRunClockMsec);
    run_view->set_phase(RunView::Phase::kTransfer);
    const QString port = legacy_panel->port();
    const QString config = legacy_panel->config_path();
    start_job(
        [this, port, config](WindowJob::StopHook &stop) {
            DeviceUpgrade engine(port, config, DeviceUpgrade::ProcessType::kNormalUpgrade);
            engine.set_timings(timings);
            connect(&engine, &DeviceUpgrade::burn_progress, legacy_panel,
                    [this](BurnStage, int value) { legacy_panel->show_burn_progress(value); });
            stop = [&engine] { engine.stop(); };
            burn_result = engine.start_device_upgrade();
            burn_cause = engine.transfer_link_error();
        },
        &MainWindowWidget::legacy_burn_ended);
}

void MainWindowWidget::legacy_burn_ended()
{
    run_view->set_phase(RunView::Phase::kNothing);
    close_guard->withdraw();
    const int seconds = run_clock.get_elapsed_sec();
    LOG_ENTRY() << "ret =" << code_of(burn_result);
    legacy_panel->show_burn_result(burn_result, burn_cause, seconds);
    LOG_ENTRY() << "finish upg";
    set_controls_enabled(true);
    LOG_ENTRY() << "finish burn ret is: " << code_of(burn_result);
}

void MainWindowWidget::on_btn_show_help_clicked()
{
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "click btn helper";
    show_toast(texts.op_msg_open_help_title, texts.main_use_help);
    LOG_ENTRY() << "click btn helper finish";
}

// The help of the visible panel; the older panel's help keeps its own text.
// During a run it opens beside the panel, which goes on showing the run.
void MainWindowWidget::on_btn_new_help_clicked()
{
    LOG_ENTRY() << "click btn new help";
    const QString model = Configs::get_instance()->get_raw_data("app", "app_modal").toString();
    const QString text = texts.main_use_help_panel + QStringLiteral("\n\n") + FailureWording::hints_for_help(texts, model);
    if (!job->is_running()) {
        if (check_config_and_language())
            show_toast(texts.op_msg_open_help_title, text);
        return;
    }
    auto *help = new Toast(pos().x(), pos().y(), texts.op_msg_open_help_title, text, false, this);
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->show();
}

void MainWindowWidget::on_btn_direct_burn_clicked()
{
    LOG_ENTRY() << "click btn direct burn";
    QString port = legacy_panel->port();
    QString ini_path = legacy_panel->config_path();
    // The older panel is never shown, so its fields are usually empty: the
    // box of the last refresh and the shipped configuration stand in.
    if (port.isEmpty() && !devices.isEmpty())
        port = devices.first();
    if (ini_path.isEmpty())
        ini_path = UpgradeFlow::get_internal_upg_path();
    // Without a port the dialog still opens, and says that one must be found
    // first. It keeps the window from other work until it has closed, and
    // has let go of the port by then.
    auto *dialog = new BurnFileDialog(pos().x(), pos().y(), port, ini_path, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->set_timings(timings);
    dialog->use_language(texts);
    connect(dialog, &QDialog::finished, this, [] { LOG_ENTRY() << "finish drect burn"; });
    dialog->open();
}
