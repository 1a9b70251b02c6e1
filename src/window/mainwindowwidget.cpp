#include "window/mainwindowwidget.h"
#include "station/stationtexts.h"
#include "ui_mainwindowwidget.h"

#include "window/burnfiledialog.h"
#include "window/closequestion.h"
#include "core/logentry.h"
#include "core/messagetables.h"
#include "window/noticeline.h"
#include "window/runview.h"
#include "window/devicelabels.h"
#include "window/elidinglabels.h"
#include "window/panellanguage.h"
#include "process/upgradeflow.h"
#include "process/deviceupgrade.h"
#include "process/failurewording.h"
#include "process/resulttext.h"
#include "process/upgradeconfigcheck.h"
#include "window/screenfit.h"
#include "window/toast.h"
#include "core/toolversion.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

constexpr int kStartupCheckMsec = 500;
constexpr int kStartupFirstMsec = 5000;
constexpr int kStatusAnimMsec = 500;
constexpr int kMaxAnimDots = 3;
constexpr int kNoDeviceIndicatorMsec = 3000;
constexpr int kLegacyToastMsec = 2000;
// The run's clock: armed at the start, so its elapsed seconds count the whole run.
constexpr int kRunClockMsec = 1000;
constexpr int kLegacySuccessToastMsec = 3000;

// The hidden direct-burn entry: this many presses on the window within the window of time.
constexpr int kHiddenEntryPresses = 6;
constexpr int kHiddenEntryWindowMsec = 1000;
constexpr int kRefusalToastMsec = 3000;

// A hand-picked upgrade configuration is accepted when its file name contains this.
const char kUpgradeConfigName[] = "K7Q2A_upg.ini";

const char kShownModel[] = "Pelo 220";
const char kEntrySeparator[] = " : ";
const char kWindowIcon[] = ":/pic/pic/k7q2-upgrader.png";

// A busy text (upgrading, refreshing) with the dots the animation added, if
// any. A text that only contains it, as a result text of some language may,
// is not animated.
bool is_busy_text(const QString &text, const QString &base)
{
    if (base.isEmpty() || !text.startsWith(base))
        return false;
    const QString dots = text.mid(base.size());
    return dots.size() <= kMaxAnimDots && dots.count(QStringLiteral("●")) == dots.size();
}

}

MainWindowWidget::MainWindowWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::MainWindowWidget)
{
    ui->setupUi(this);
    setWindowTitle(ToolVersion::window_title());
    setWindowIcon(QIcon(QString::fromLatin1(kWindowIcon)));
    // Frameless, but a window of its own: a task-bar entry, and minimised and
    // closed by the window system like any other.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    screen_fit = new ScreenFit(this);
    new ElidingLabels({ui->lb_new_device, ui->lb_new_dev_ver}, this);
    panel_language = std::make_unique<PanelLanguage>(ui, screen_fit);
    device_labels = std::make_unique<DeviceLabels>(ui);

    notice_line = new NoticeLine(ui->lb_new_wrong_indicator, this);
    run_view = new RunView(ui, notice_line, texts, this);
    connect(run_view, &RunView::phase_changed, this, [this] {
        // An open question before closing always says what closing means now.
        if (close_question && run_view->phase() != RunView::Phase::kNothing)
            close_question->set_consequence(close_consequence());
    });
    job = new WindowJob(this);
    connect(job, &WindowJob::finished, this, &MainWindowWidget::job_finished);
    status_anim_timer = new QTimer(this);
    connect(&startup_timer, &QTimer::timeout, this, &MainWindowWidget::show_idle_text);

    startup_timer.start(kStartupFirstMsec);
    ui->btn_direct_burn->setEnabled(false);
    connect_legacy_port_selector();
    press_clock.start();
    auto *help_key = new QShortcut(QKeySequence::HelpContents, this);
    connect(help_key, &QShortcut::activated, this, &MainWindowWidget::on_btn_new_help_clicked);
    connect(&startup_timer, &QTimer::timeout, this, &MainWindowWidget::run_startup_check);
    startup_timer.start(kStartupCheckMsec);

    connect(status_anim_timer, &QTimer::timeout, this, &MainWindowWidget::animate_status);
    status_anim_timer->start(kStatusAnimMsec);

    fill_language_combo();
    const int start_language = load_start_language();
    select_start_language(start_language);

    apply_language_texts();
    initialised = true;
    ui->btn_show_help->hide();
    ui->lb_new_wrong_indicator->hide();
    show_tool_version(start_language);

    ui->cb_panel_lang_select->setEditable(false);
    // The list takes the colours of its own style-sheet rule, not the white of the closed box.
    ui->cb_panel_lang_select->setItemDelegate(new QStyledItemDelegate(ui->cb_panel_lang_select));
    ui->btn_close_window->setFocusPolicy(Qt::NoFocus);
    ui->btn_minimize_window->setFocusPolicy(Qt::NoFocus);
    ui->btn_new_refresh->setDefault(true);
    // Return presses whichever of the two actions has the focus.
    ui->btn_new_start_upg->setAutoDefault(true);
    ui->btn_new_refresh->setFocus();
    LOG_ENTRY() << "启动完成，升级固件为" << Configs::get_instance()->get_raw_data("app", "app_modal").toString();
}

MainWindowWidget::~MainWindowWidget()
{
    // What still runs reports to the panel: it stops before the panel goes.
    delete job;
    delete ui;
}

void MainWindowWidget::fill_language_combo()
{
    Configs *configs = Configs::get_instance();
    if (!configs->file_exist())
        return;
    const int count = configs->get_raw_data("language_conf", "lang_cnt").toInt();
    for (int index = 0; index < count; ++index)
        ui->cb_panel_lang_select->addItem(configs->get_raw_data("language_conf", QString::number(index)).toString());
    ui->cb_panel_lang_select->setCurrentIndex(configs->get_last_lang());
}

// The start language follows the product model, whatever was chosen last time.
int MainWindowWidget::load_start_language()
{
    Configs *configs = Configs::get_instance();
    const QString model = configs->get_raw_data("app", "app_modal").toString();
    configs->set_raw_data("language_conf", "last_lang", configs->get_raw_data("app_lang", model).toString());
    // The operator's own choice, made in an earlier session, wins over the model's.
    const int chosen = configs->get_chosen_language();
    if (chosen >= 0 && texts.check_lang_exist(chosen))
        configs->save_last_language(chosen);
    const int language = configs->get_last_lang();
    LOG_ENTRY() << "last lang is" << language;
    texts.load_language(language);
    return language;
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

void MainWindowWidget::connect_legacy_port_selector()
{
    connect(ui->cb_show_valid_com, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindowWidget::do_on_cb_show_valid_com_currentIndexChanged);
}

bool MainWindowWidget::check_config_and_language()
{
    Configs *configs = Configs::get_instance();
    if (!configs->file_exist()) {
        show_toast("Configure Not Found", QString::fromUtf8(MessageTables::kConfigMissingMessage)
                                              + InstallationFolder::settings_places().join(QLatin1Char('\n')));
        return false;
    }
    if (!texts.lang_exist()) {
        show_toast("Language Not Found", QString::fromUtf8(MessageTables::kLanguageMissingMessage));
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
    ui->lb_new_status->setText(texts.op_msg_fail_head_preparing);
    ui->lb_new_failure_reason->setText(check.problem_text());
    ui->lb_new_next_step->clear();
    return false;
}

void MainWindowWidget::show_toast(const QString &title, const QString &message)
{
    Toast toast(pos().x(), pos().y(), title, message, false);
    toast.exec();
}

void MainWindowWidget::disable_controls()
{
    for (QWidget *control : {static_cast<QWidget *>(ui->btn_get_upg_dir), static_cast<QWidget *>(ui->btn_refresh_device),
                             static_cast<QWidget *>(ui->btn_start_burn), static_cast<QWidget *>(ui->btn_direct_burn),
                             static_cast<QWidget *>(ui->btn_show_help), static_cast<QWidget *>(ui->btn_new_help),
                             static_cast<QWidget *>(ui->btn_new_refresh), static_cast<QWidget *>(ui->btn_new_start_upg),
                             static_cast<QWidget *>(ui->cb_panel_lang_select),
                             static_cast<QWidget *>(ui->btn_station)})
        control->setEnabled(false);
    ui->cb_panel_lang_select->setEditable(false);
}

void MainWindowWidget::enable_controls()
{
    for (QWidget *control : {static_cast<QWidget *>(ui->btn_get_upg_dir), static_cast<QWidget *>(ui->btn_refresh_device),
                             static_cast<QWidget *>(ui->btn_start_burn), static_cast<QWidget *>(ui->btn_show_help),
                             static_cast<QWidget *>(ui->btn_new_help), static_cast<QWidget *>(ui->btn_new_refresh),
                             static_cast<QWidget *>(ui->btn_new_start_upg), static_cast<QWidget *>(ui->cb_panel_lang_select),
                             static_cast<QWidget *>(ui->btn_station)})
        control->setEnabled(true);
    ui->cb_panel_lang_select->setStyleSheet(ui->cb_panel_lang_select->styleSheet());
}

void MainWindowWidget::reset_device_labels()
{
    device_labels->reset(texts);
}

void MainWindowWidget::apply_language_texts()
{
    panel_language->apply(texts);
    device_labels->reset(texts);
}

// The program's own version, the same in every language.
void MainWindowWidget::show_tool_version(int)
{
    ui->lb_top_pan_show_tool_ver->setText(ToolVersion::panel_text());
}

void MainWindowWidget::show_wrong_indicator(const QString &text, int milliseconds)
{
    notice_line->warn(text, milliseconds);
}

void MainWindowWidget::on_cb_panel_lang_select_currentIndexChanged(int index)
{
    if (!texts.check_lang_exist(index)) {
        show_toast("Language Not Found", QString::fromUtf8(MessageTables::kLanguageMissingMessage));
        ui->cb_panel_lang_select->setCurrentIndex(current_language);
        return;
    }
    texts.load_language(index);
    current_language = index;
    if (initialised) {
        Configs::get_instance()->save_last_language(index);
        Configs::get_instance()->save_chosen_language(index);
    }
    apply_language_texts();
    panel_language->show_contact(texts, index);
    show_tool_version(index);
    if (!texts.lang_exist() && initialised)
        show_toast("Language Not Found", QString::fromUtf8(MessageTables::kLanguageMissingMessage));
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

// The dots run on the two texts that say the tool is busy.
void MainWindowWidget::animate_status()
{
    for (const QString &base : {texts.op_msg_burning, texts.op_msg_refreshing}) {
        if (!is_busy_text(ui->lb_new_status->text(), base))
            continue;
        anim_dots = anim_dots >= kMaxAnimDots ? 0 : anim_dots + 1;
        ui->lb_new_status->setText(base + QString("●").repeated(anim_dots));
        break;
    }
    status_anim_timer->start(kStatusAnimMsec);
}

void MainWindowWidget::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    dragging = true;
    press_x = qRound(event->localPos().x());
    press_y = qRound(event->localPos().y());
    count_hidden_entry_press();
}

// Six presses within any one second open the direct burn: the second is
// counted back from each press, so earlier presses, however spread, never
// spoil a series. While a refresh or an upgrade runs, the operator is told why
// it does not open.
void MainWindowWidget::count_hidden_entry_press()
{
    const qint64 now = press_clock.elapsed();
    recent_presses.append(now);
    while (now - recent_presses.first() > kHiddenEntryWindowMsec)
        recent_presses.removeFirst();
    click_count = recent_presses.size();
    if (click_count < kHiddenEntryPresses)
        return;
    recent_presses.clear();
    click_count = 0;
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
        ask_before_closing();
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
    withdraw_close_question();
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
    ask_before_closing();
}

// The question does not block: the transfer, or the following of the box,
// goes on underneath while the operator reads it, and a late answer costs
// the run nothing.
void MainWindowWidget::ask_before_closing()
{
    if (close_question) {
        close_question->raise();
        close_question->activateWindow();
        return;
    }
    const QString consequence = close_consequence();
    LOG_ENTRY() << "asked before closing:" << consequence;
    close_question = new CloseQuestion(pos().x(), pos().y(), texts.op_msg_close_title, consequence,
                                       texts.op_msg_close_confirm, texts.op_msg_close_cancel, this);
    close_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(close_question, &QDialog::accepted, this, [this] {
        LOG_ENTRY() << "closing during the run";
        end_tool();
    });
    connect(close_question, &QDialog::rejected, this,
            [] { LOG_ENTRY() << "closing cancelled, the run goes on"; });
    close_question->open();
}

// What closing now means for the box.
QString MainWindowWidget::close_consequence() const
{
    return run_view->phase() == RunView::Phase::kTransfer ? texts.op_msg_close_during_burn : texts.op_msg_close_during_box_upgrade;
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
    disable_controls();
    ui->lb_show_running_status->setText(texts.op_msg_refreshing);
    show_looking();
    start_job([this](WindowJob::StopHook &) { found = DeviceCheck::find_boxes(); }, &MainWindowWidget::refresh_ended);
}

void MainWindowWidget::refresh_ended()
{
    take_found_boxes();
    enable_controls();
    ui->pgb_show_upg_status->setValue(0);
    ui->pb_new_progress->setValue(0);
    if (devices.isEmpty()) {
        reset_device_labels();
        show_no_device();
    } else {
        const QString text = with_count(texts.op_msg_refresh_have_device, devices.size());
        LOG_ENTRY() << "refresh msg:" << text << ", com:ver =" << devices.first();
        ui->lb_new_device->setText(QString::fromLatin1(kShownModel));
        ui->lb_new_dev_ver->setText(display_version(devices.first()));
        ui->lb_new_status->setText(text);
        ui->lb_show_running_status->setText(text);
    }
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

// The device fields say there is no box; the status line, which has room
// for it, says why.
void MainWindowWidget::show_no_device()
{
    ui->lb_show_running_status->setText(texts.op_msg_refresh_no_device);
    ui->lb_new_device->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_dev_ver->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_status->setText(texts.op_msg_refresh_no_device);
}

// While a refresh looks for boxes, the last result is no longer shown.
void MainWindowWidget::show_looking()
{
    ui->lb_new_device->clear();
    ui->lb_new_dev_ver->clear();
    ui->lb_new_status->setText(texts.op_msg_refreshing);
    ui->lb_new_failure_reason->clear();
    ui->lb_new_next_step->clear();
    run_view->show_progress(0);
}

// The version part of an entry with its second component shown as 0, the way
// the box's firmware line is presented to operators. An entry that is not
// "port : version" is shown as it is.
QString MainWindowWidget::display_version(const QString &entry) const
{
    if (!entry.contains(QLatin1String(kEntrySeparator)))
        return entry;
    QString version = entry.split(QLatin1Char(':')).at(1).trimmed();
    if (version.isEmpty())
        return version;
    const int dot = version.indexOf(QLatin1Char('.'));
    const int replaced = dot < 0 ? 0 : dot + 1;
    if (replaced < version.size())
        version[replaced] = QLatin1Char('0');
    return version;
}

void MainWindowWidget::on_btn_refresh_device_clicked()
{
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "start refresh";
    busy = true;
    disable_controls();
    ui->lb_show_running_status->setText(texts.op_msg_refreshing);
    start_job([this](WindowJob::StopHook &) { found = DeviceCheck::find_boxes(); }, &MainWindowWidget::legacy_refresh_ended);
}

// The legacy panel's refresh keeps the same lists as the main panel's, and
// says in a toast what it found.
void MainWindowWidget::legacy_refresh_ended()
{
    take_found_records();
    const QStringList &ports = found.entries;
    if (ports.isEmpty()) {
        ui->lb_show_running_status->setText(texts.op_msg_refresh_no_device);
        Toast toast(pos().x(), pos().y(), texts.op_msg_refresh_no_device, kLegacyToastMsec, true);
        toast.exec();
    }
    disconnect(ui->cb_show_valid_com, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &MainWindowWidget::do_on_cb_show_valid_com_currentIndexChanged);
    ui->cb_show_valid_com->clear();
    ui->cb_show_valid_com->addItems(ports);
    connect_legacy_port_selector();
    do_on_cb_show_valid_com_currentIndexChanged(0);

    enable_controls();
    ui->pgb_show_upg_status->setValue(0);
    ui->lb_show_running_status->setText(texts.op_msg_refresh_finish);
    if (ports.isEmpty()) {
        reset_device_labels();
    } else {
        Toast toast(pos().x(), pos().y(), with_count(texts.op_msg_refresh_have_device, ports.size()),
                    kLegacyToastMsec, true);
        toast.exec();
    }
    busy = false;
    LOG_ENTRY() << "refresh finish get" << ports.size() << "devices";
}

void MainWindowWidget::do_on_cb_show_valid_com_currentIndexChanged(int index)
{
    if (index < 0 || index >= device_ids.size() || index >= device_versions.size())
        reset_device_labels();
    else
        device_labels->show(device_ids.at(index), device_versions.at(index), texts);
}

void MainWindowWidget::on_btn_new_start_upg_clicked()
{
    LOG_ENTRY() << "start burn button click,尝试升级";
    if (!check_config_and_language() || !check_upgrade_configuration())
        return;
    disable_controls();
    ui->pgb_show_upg_status->setValue(0);
    ui->pb_new_progress->setValue(0);
    ui->lb_new_failure_reason->clear();
    ui->lb_new_next_step->clear();
    busy = true;
    run_clock.set_time_out_msec(kRunClockMsec);
    if (devices.isEmpty() || device_versions.isEmpty()) {
        LOG_ENTRY() << "no device detect";
        show_wrong_indicator(texts.op_msg_refresh_no_device, kNoDeviceIndicatorMsec);
        ui->lb_new_device->setText(texts.pan_left_lb_msg_wait_refresh);
        ui->lb_new_dev_ver->setText(texts.pan_left_lb_msg_wait_refresh);
        ui->lb_new_status->setText(texts.op_msg_refresh_no_device);
        enable_controls();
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
    withdraw_close_question();
    if (!run_verified)
        run_view->show_failed_end(*flow);
    flow.reset();
    notice_line->end_activity();
    devices.clear();
    device_versions.clear();
    enable_controls();
    // The lists are empty now: the next box needs a refresh first.
    ui->btn_new_refresh->setFocus();
}

// A question before closing that is still open when the run ends no longer
// has anything to warn about: it goes, so the operator sees the end.
void MainWindowWidget::withdraw_close_question()
{
    if (!close_question)
        return;
    LOG_ENTRY() << "the run ended: the question before closing is withdrawn";
    close_question->disconnect(this);
    close_question->close();
}

QString MainWindowWidget::choose_file(const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(this, caption, folder, filter);
}

void MainWindowWidget::on_btn_get_upg_dir_clicked()
{
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "start get_upg_dir";
    Configs *configs = Configs::get_instance();
    const QString folder = configs->get_last_path();
    LOG_ENTRY() << "open folder" << folder;
    const QString path = choose_file(texts.op_msg_refresh_find_ini_file, folder, texts.op_msg_refresh_find_ini_file_config);
    if (path.isEmpty()) {
        Toast toast(pos().x(), pos().y(), texts.op_msg_refresh_find_ini_file_failed_no_file, true);
        toast.exec();
        ui->lb_show_running_status->setText(texts.op_msg_refresh_find_ini_file_failed_no_file);
        return;
    }
    const QFileInfo file(path);
    if (!file.fileName().contains(QLatin1String(kUpgradeConfigName))) {
        Toast toast(pos().x(), pos().y(), texts.op_msg_refresh_find_ini_file_failed_wrong_file, true);
        toast.exec();
        ui->lb_show_running_status->setText(texts.op_msg_refresh_find_ini_file_failed_wrong_file);
        ui->le_show_dir_select->clear();
        return;
    }
    ui->lb_show_running_status->setText(texts.op_msg_refresh_find_ini_file_succeed);
    ui->le_show_dir_select->setText(path);
    configs->set_last_path(file.absolutePath());
    LOG_ENTRY() << "get_upg_dir succeed path is" << path;
}

void MainWindowWidget::on_btn_start_burn_clicked()
{
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "start burn button click";
    disable_controls();
    ui->pgb_show_upg_status->setValue(0);
    busy = true;
    run_clock.set_time_out_msec(kRunClockMsec);
    run_view->set_phase(RunView::Phase::kTransfer);
    const QString port = ui->cb_show_valid_com->currentText();
    const QString config = ui->le_show_dir_select->text();
    start_job(
        [this, port, config](WindowJob::StopHook &stop) {
            DeviceUpgrade engine(port, config, DeviceUpgrade::kNormalUpgrade);
            connect(&engine, &DeviceUpgrade::burn_progress, this, [this](const QString &, int value) {
                ui->pgb_show_upg_status->setValue(value);
                ui->lb_show_running_status->setText(texts.op_msg_burning);
            });
            stop = [&engine] { engine.stop(); };
            burn_result = engine.start_device_upgrade();
        },
        &MainWindowWidget::legacy_burn_ended);
}

void MainWindowWidget::legacy_burn_ended()
{
    run_view->set_phase(RunView::Phase::kNothing);
    withdraw_close_question();
    const int seconds = run_clock.get_elapsed_sec();
    LOG_ENTRY() << "ret =" << burn_result;
    show_legacy_burn_result(burn_result, seconds);
    LOG_ENTRY() << "finish upg";
    enable_controls();
    LOG_ENTRY() << "finish burn ret is: " << burn_result;
}

void MainWindowWidget::show_legacy_burn_result(int result, int seconds)
{
    if (result != 0) {
        ui->pgb_show_upg_status->setValue(0);
        const QString reason = engine_result_text(result, ResultTexts::of_language(texts));
        const QString text = with_count(reason + texts.op_msg_burn_failed_tell_msg, seconds);
        ui->lb_show_running_status->setText(text);
        Toast toast(pos().x(), pos().y(), text, true);
        toast.exec();
        return;
    }
    const QString text = with_count(texts.error_msg_0, seconds);
    ui->lb_show_running_status->setText(text);
    Toast toast(pos().x(), pos().y(), text, kLegacySuccessToastMsec, true);
    toast.exec();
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
void MainWindowWidget::on_btn_new_help_clicked()
{
    // The help waits until the refresh or the upgrade is over, as its button does.
    if (job->is_running())
        return;
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "click btn new help";
    show_toast(texts.op_msg_open_help_title, texts.main_use_help_panel);
}

void MainWindowWidget::on_btn_direct_burn_clicked()
{
    LOG_ENTRY() << "click btn direct burn";
    QString port = ui->cb_show_valid_com->currentText();
    QString ini_path = ui->le_show_dir_select->text();
    // The older panel is never shown, so its fields are usually empty: the
    // box of the last refresh and the shipped configuration stand in.
    if (port.isEmpty() && !devices.isEmpty())
        port = devices.first();
    if (ini_path.isEmpty())
        ini_path = UpgradeFlow::get_internal_upg_path();
    // Without a port the dialog still opens, and says that one must be found first.
    {
        BurnFileDialog dialog(pos().x(), pos().y(), port, ini_path);
        dialog.use_language(texts);
        dialog.exec();
    }
    LOG_ENTRY() << "finish drect burn";
}
