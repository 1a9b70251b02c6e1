#include "window/mainwindowwidget.h"
#include "station/stationtexts.h"
#include "ui_mainwindowwidget.h"

#include "window/burnfiledialog.h"
#include "window/closequestion.h"
#include "core/logentry.h"
#include "core/messagetables.h"
#include "window/noticeline.h"
#include "process/devicecheck.h"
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
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <cstring>

namespace {

constexpr int kStartupCheckMsec = 500;
constexpr int kStartupFirstMsec = 5000;
constexpr int kStatusAnimMsec = 500;
constexpr int kMaxAnimDots = 3;
constexpr int kNoDeviceIndicatorMsec = 3000;
constexpr int kProgressWarningMsec = 3000;
constexpr int kLegacyToastMsec = 2000;
constexpr int kAnimatedJump = 100;
constexpr int kAnimationSteps = 100;
constexpr int kAnimationStepMsec = 5;
constexpr int kProgressFull = 1000;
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
const char kContactAddress[] = "support@k7q2.example";
const char kContactPicture[] = ":/pic/pic/u36.png";
const char kWindowIcon[] = ":/pic/pic/k7q2-upgrader.png";
constexpr int kContactPictureSize = 150;
const QRect kContactLineGeometry(700, 708, 491, 24);
const QRect kContactPictureGeometry(996, 559, kContactPictureSize, kContactPictureSize);

// Byte offsets of the unit versions inside a serial-number code record.
constexpr int kTx1VersionAt = 1;
constexpr int kTx2VersionAt = 6;
constexpr int kRxVersionAt = 11;
constexpr int kBoxVersionAt = 16;
constexpr int kTx1RadioAt = 21;
constexpr int kTx2RadioAt = 25;
constexpr int kRxRadioAt = 29;
constexpr int kVersionBytes = 4;

QString record_text(const char *field, size_t size)
{
    return QString::fromUtf8(field, int(strnlen(field, size)));
}

QByteArray version_bytes(const SnCodeInfo &record, int offset)
{
    return record_to_bytes(record).mid(offset, kVersionBytes);
}

QString with_count(QString text, int count)
{
    return text.replace(QLatin1String("%d"), QString::number(count));
}

// Single-line value labels: a text longer than the label (a box's own
// version text may be) is drawn cut short with an ellipsis and shown whole
// as a tool tip.
bool is_eliding_label(const QObject *object)
{
    static const QStringList names = {"lb_new_device", "lb_new_dev_ver"};
    return names.contains(object->objectName());
}

QString elided_text(const QLabel *label)
{
    return label->fontMetrics().elidedText(label->text(), Qt::ElideRight, label->contentsRect().width());
}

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
    for (QLabel *label : {ui->lb_new_device, ui->lb_new_dev_ver})
        label->installEventFilter(this);

    notice_line = new NoticeLine(ui->lb_new_wrong_indicator, this);
    status_anim_timer = new QTimer(this);
    connect(&startup_timer, &QTimer::timeout, this, &MainWindowWidget::show_idle_text);

    startup_timer.start(kStartupFirstMsec);
    ui->btn_direct_burn->setEnabled(false);
    connect_legacy_port_selector();
    apply_tooltips();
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
    show_contact(language);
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

QList<QLabel *> MainWindowWidget::device_value_labels() const
{
    return {ui->lb_show_type_text,   ui->lb_show_model_text,  ui->lb_show_serial_text, ui->lb_show_version_tx1,
            ui->lb_show_version_tx2, ui->lb_show_version_rx,  ui->lb_show_version_box, ui->lb_show_version_text,
            ui->lb_show_tx1_rtx,     ui->lb_show_tx2_rtx,     ui->lb_show_rx_rtx};
}

void MainWindowWidget::reset_device_labels()
{
    for (QLabel *label : device_value_labels())
        label->setText(texts.pan_left_lb_msg_wait_refresh);
}

void MainWindowWidget::apply_language_texts()
{
    ui->lb_top_pan_company_name->setText(texts.pan_top_company_name);
    ui->lb_top_pan_show_lang->setText(texts.pan_top_show_lang);
    StationTexts station_texts;
    station_texts.load_language(texts.lang_index);
    ui->btn_station->setText(station_texts.text(QStringLiteral("station_mode")));

    ui->lb_pan_left_device_box_caption->setText(texts.pan_left_lb_device_box);
    ui->lb_pan_left_device_flash_caption->setText(texts.pan_left_lb_device_flash);
    ui->lb_pan_left_device_modal_caption->setText(texts.pan_left_lb_device_version);
    ui->lb_pan_left_device_rx_caption->setText(texts.pan_left_lb_device_rx);
    ui->lb_pan_left_device_rx_rtx_caption->setText(texts.pan_left_lb_device_sn3);
    ui->lb_pan_left_device_series_caption->setText(texts.pan_left_lb_device_sn);
    ui->lb_pan_left_device_tx1_caption->setText(texts.pan_left_lb_device_tx1);
    ui->lb_pan_left_device_tx2_caption->setText(texts.pan_left_lb_device_tx2);
    ui->lb_pan_left_device_tx1_rtx_caption->setText(texts.pan_left_lb_device_sn1);
    ui->lb_pan_left_device_tx2_rtx_caption->setText(texts.pan_left_lb_device_sn2);
    ui->lb_pan_left_device_type_caption->setText(texts.pan_left_lb_device_type);

    ui->lb_show_pro_status->setText(texts.pan_left_lb_msg_wait_refresh);
    reset_device_labels();
    ui->lb_show_running_status->setText(texts.op_msg_status_idle);
    ui->lb_right_pan_device_caption->setText(texts.pan_right_lb_connect);
    ui->lb_right_pan_status_caption->setText(texts.pan_right_lb_status_bar);
    ui->lb_show_pro_status->setText(texts.pan_right_lb_progress);

    ui->btn_refresh_device->setText(texts.pan_right_btn_refresh);
    ui->btn_get_upg_dir->setText(texts.pan_right_btn_open_ini);
    ui->btn_start_burn->setText(texts.pan_right_btn_start_burn);

    ui->lb_new_dev_type_left->setText(texts.pan_left_lb_device_type);
    ui->lb_new_dev_ver_left->setText(texts.pan_left_lb_device_version);
    ui->lb_new_status_left->setText(texts.pan_right_lb_status_bar);
    ui->btn_new_refresh->setText(texts.pan_right_btn_refresh);
    ui->btn_new_start_upg->setText(texts.pan_right_btn_start_burn);
    // Nothing has been tried yet: no box, and the tool waits for the operator.
    ui->lb_new_device->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_dev_ver->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_status->setText(texts.op_msg_status_idle);
    ui->lb_new_failure_reason->clear();
    ui->lb_new_next_step->clear();
    apply_tooltips();
}

void MainWindowWidget::apply_tooltips()
{
    ui->btn_show_help->setToolTip(texts.tooltip_btn_show_help);
    ui->btn_close_window->setToolTip(texts.tooltip_btn_close_window);
    ui->btn_minimize_window->setToolTip(texts.tooltip_btn_minimize_window);
    ui->btn_start_burn->setToolTip(texts.tooltip_btn_start_burn);
    ui->btn_refresh_device->setToolTip(texts.tooltip_btn_refresh_device);
    ui->btn_new_help->setToolTip(texts.tooltip_btn_show_help);
    ui->btn_new_refresh->setToolTip(texts.tooltip_btn_refresh_device);
    ui->btn_new_start_upg->setToolTip(texts.tooltip_btn_start_burn);
    ui->cb_panel_lang_select->setToolTip(texts.tooltip_cb_lang_select);
}

// Chinese shows the contact picture with the address under it; every other
// language shows one line.
void MainWindowWidget::show_contact(int language)
{
    const QString address = QString::fromLatin1(kContactAddress);
    const QString line = texts.op_msg_contact_us + QLatin1Char(' ') + address;
    if (language != 0) {
        screen_fit->set_design_geometry(ui->lb_new_contact, kContactLineGeometry);
        ui->lb_new_contact->setScaledContents(false);
        ui->lb_new_contact->setText(line);
        ui->lb_new_contact_address->hide();
        return;
    }
    ui->lb_new_contact->clear();
    screen_fit->set_design_geometry(ui->lb_new_contact, kContactPictureGeometry);
    // The picture follows the label when the window is scaled to its screen.
    ui->lb_new_contact->setScaledContents(true);
    ui->lb_new_contact->setPixmap(QPixmap(kContactPicture).scaled(kContactPictureSize, kContactPictureSize,
                                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui->lb_new_contact_address->setText(line);
    ui->lb_new_contact_address->show();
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
    show_contact(index);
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
    if (running) {
        LOG_ENTRY() << "has not get into the direct burn, is working";
        refuse_direct_burn();
        return;
    }
    on_btn_direct_burn_clicked();
    LOG_ENTRY() << "has get into the direct burn";
}

// The refusal must not stop the running operation, which waits in its own
// event loops underneath: the notice is shown without a modal loop of its own.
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

bool MainWindowWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (!is_eliding_label(watched))
        return QWidget::eventFilter(watched, event);
    auto *label = static_cast<QLabel *>(watched);
    const QString shown = elided_text(label);
    if (shown == label->text())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Paint) {
        QPainter painter(label);
        label->style()->drawItemText(&painter, label->contentsRect(), int(label->alignment()), label->palette(),
                                     label->isEnabled(), shown, label->foregroundRole());
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), label->text(), label);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindowWidget::on_btn_station_clicked()
{
    LOG_ENTRY() << "station asked for";
    emit station_asked();
}

void MainWindowWidget::on_btn_close_window_clicked()
{
    LOG_ENTRY() << "close window";
    if (run_phase == RunPhase::kNothing)
        end_tool();
    else
        ask_before_closing();
}

void MainWindowWidget::end_tool()
{
    if (!running) {
        close_now();
        return;
    }
    close_when_stopped = true;
    if (running_flow)
        running_flow->stop();
    if (running_engine)
        running_engine->stop();
}

bool MainWindowWidget::running_ended()
{
    running = false;
    running_flow = nullptr;
    running_engine = nullptr;
    if (!close_when_stopped)
        return false;
    close_now();
    return true;
}

// The window is the tool's last one: once it closes, the application's
// event loop ends and the process with it.
void MainWindowWidget::close_now()
{
    LOG_ENTRY() << "the tool closes";
    run_phase = RunPhase::kNothing;
    withdraw_close_question();
    close();
}

// Closing from the task bar or the keyboard asks like the close button; with
// nothing running the window simply closes and the tool ends.
void MainWindowWidget::closeEvent(QCloseEvent *event)
{
    if (run_phase == RunPhase::kNothing) {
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
    return run_phase == RunPhase::kTransfer ? texts.op_msg_close_during_burn : texts.op_msg_close_during_box_upgrade;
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
    running = true;
    disable_controls();
    ui->lb_show_running_status->setText(texts.op_msg_refreshing);
    show_looking();

    DeviceCheck check;
    devices = check.check_K7Q2_devices();
    device_ids.clear();
    device_versions.clear();
    if (devices.isEmpty()) {
        show_no_device();
    } else {
        device_ids = check.get_dev_info_list();
        device_versions = check.get_sn_info_list();
    }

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
    if (running_ended())
        return;
    // A box found is upgraded next; otherwise the operator looks again.
    (devices.isEmpty() ? ui->btn_new_refresh : ui->btn_new_start_upg)->setFocus();
    LOG_ENTRY() << "refresh finish get" << devices.size() << "devices";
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
    ui->pb_new_progress->setValue(0);
    last_progress = 0;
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

// The legacy panel's refresh keeps the same lists as the main panel's, and
// says so in a toast when nothing answered.
QStringList MainWindowWidget::find_boxes_for_legacy_panel()
{
    DeviceCheck check;
    const QStringList ports = check.check_K7Q2_devices();
    device_ids.clear();
    device_versions.clear();
    if (ports.isEmpty()) {
        ui->lb_show_running_status->setText(texts.op_msg_refresh_no_device);
        Toast toast(pos().x(), pos().y(), texts.op_msg_refresh_no_device, kLegacyToastMsec, true);
        toast.exec();
    } else {
        device_ids = check.get_dev_info_list();
        device_versions = check.get_sn_info_list();
    }
    return ports;
}

void MainWindowWidget::on_btn_refresh_device_clicked()
{
    if (!check_config_and_language())
        return;
    LOG_ENTRY() << "start refresh";
    busy = true;
    running = true;
    disable_controls();
    ui->lb_show_running_status->setText(texts.op_msg_refreshing);

    const QStringList ports = find_boxes_for_legacy_panel();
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
        Toast toast(pos().x(), pos().y(), with_count(texts.op_msg_refresh_have_device, ports.size()), kLegacyToastMsec,
                    true);
        toast.exec();
    }
    busy = false;
    if (running_ended())
        return;
    LOG_ENTRY() << "refresh finish get" << ports.size() << "devices";
}

void MainWindowWidget::do_on_cb_show_valid_com_currentIndexChanged(int index)
{
    if (device_ids.isEmpty() || index < 0 || index >= device_ids.size() || index >= device_versions.size()) {
        reset_device_labels();
        return;
    }
    const DeviceInfo &info = device_ids.at(index);
    ui->lb_show_model_text->setText(record_text(info.model, sizeof info.model));
    ui->lb_show_version_text->setText(record_text(info.version, sizeof info.version));
    ui->lb_show_serial_text->setText(record_text(info.serial, sizeof info.serial));
    ui->lb_show_type_text->setText(texts.pan_left_lb_device_box);

    const SnCodeInfo &record = device_versions.at(index);
    ui->lb_show_version_tx1->setText(get_format_ver_from_raw(version_bytes(record, kTx1VersionAt)));
    ui->lb_show_version_tx2->setText(get_format_ver_from_raw(version_bytes(record, kTx2VersionAt)));
    ui->lb_show_version_rx->setText(get_format_ver_from_raw(version_bytes(record, kRxVersionAt)));
    ui->lb_show_version_box->setText(get_format_ver_from_raw(version_bytes(record, kBoxVersionAt)));
    ui->lb_show_tx1_rtx->setText(get_format_ver_from_raw(version_bytes(record, kTx1RadioAt)));
    ui->lb_show_tx2_rtx->setText(get_format_ver_from_raw(version_bytes(record, kTx2RadioAt)));
    ui->lb_show_rx_rtx->setText(get_format_ver_from_raw(version_bytes(record, kRxRadioAt)));
}

QString MainWindowWidget::get_format_ver_from_raw(const QByteArray &raw)
{
    if (raw.size() < kVersionBytes)
        return QStringLiteral("NULL");
    LOG_ENTRY() << "raw version =" << raw;
    QStringList parts;
    for (int i = 0; i < kVersionBytes; ++i) {
        const int component = qint8(raw.at(i));
        const QString digits = QString::number(qAbs(component), 16);
        parts << (component < 0 ? QLatin1Char('-') + digits : digits);
    }
    return QLatin1Char('V') + parts.join(QLatin1Char('.'));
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
    upgrade_timeout.set_time_out_msec(kRunClockMsec);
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

    UpgradeFlow flow(texts, upgrade_timeout);
    show_flow(flow);
    if (!device_ids.isEmpty())
        flow.set_box_model(model_of(device_ids.first()));
    notice_line->begin_activity(texts.op_msg_stage_preparing);
    running = true;
    running_flow = &flow;
    const bool verified = flow.run(devices.first(), device_versions.first());
    if (running_ended())
        return;

    run_phase = RunPhase::kNothing;
    withdraw_close_question();
    if (!verified)
        show_failed_end(flow);
    notice_line->end_activity();
    devices.clear();
    device_versions.clear();
    enable_controls();
    // The lists are empty now: the next box needs a refresh first.
    ui->btn_new_refresh->setFocus();
}

// What the flow reports goes to the panel's status lines, progress and notice line.
void MainWindowWidget::show_flow(UpgradeFlow &flow)
{
    connect(&flow, &UpgradeFlow::stage_changed, this, &MainWindowWidget::show_upgrade_stage);
    connect(&flow, &UpgradeFlow::waiting, this, [this](UpgradeFlow::Wait wait, int bound_msec) {
        notice_line->set_wait(wait_activity(wait), bound_msec, texts.op_msg_wait_left);
    });
    connect(&flow, &UpgradeFlow::status_text, ui->lb_new_status, &QLabel::setText);
    connect(&flow, &UpgradeFlow::detail_text, ui->lb_show_running_status, &QLabel::setText);
    connect(&flow, &UpgradeFlow::burn_progress, this,
            [this, &flow](const QString &status, int value) { handle_burn_progress(flow.engine(), status, value); });
    connect(&flow, &UpgradeFlow::firmware_unchecked, ui->lb_new_failure_reason, &QLabel::setText);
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

// The headline says where the run stopped; below it the reason with its code
// and the seconds the run took, and what to do next.
void MainWindowWidget::show_failed_end(const UpgradeFlow &flow)
{
    ui->lb_new_status->setText(FailureWording::headline(texts, flow));
    const QString ran = with_count(texts.op_msg_fail_ran, flow.run_seconds());
    ui->lb_new_failure_reason->setText(flow.failure_text() + QStringLiteral(" · ") + ran);
    ui->lb_new_next_step->setText(FailureWording::next_step(texts, flow));
}

// While a package goes out, closing leaves the box with part of it; once it
// is in, the box upgrades on its own whatever the tool does.
MainWindowWidget::RunPhase MainWindowWidget::phase_of(UpgradeFlow::Stage stage)
{
    switch (stage) {
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kSecondStage:
        return RunPhase::kTransfer;
    case UpgradeFlow::kWaitingForBox:
    case UpgradeFlow::kFollowingBox:
    case UpgradeFlow::kVerifying:
        return RunPhase::kBoxUpgrade;
    default:
        return RunPhase::kNothing;
    }
}

void MainWindowWidget::show_upgrade_stage(UpgradeFlow::Stage stage)
{
    run_phase = phase_of(stage);
    // An open question before closing always says what closing means now.
    if (close_question && run_phase != RunPhase::kNothing)
        close_question->set_consequence(close_consequence());
    const QString activity = stage_activity(stage);
    if (!activity.isEmpty())
        notice_line->set_activity(activity);
    switch (stage) {
    case UpgradeFlow::kBurning:
        last_progress = 0;
        LOG_ENTRY() << "显示升级时间:" << activity;
        break;
    case UpgradeFlow::kBurnFailed:
        ui->pgb_show_upg_status->setValue(0);
        break;
    case UpgradeFlow::kSucceeded:
        ui->pb_new_progress->setValue(kProgressFull);
        break;
    default:
        break;
    }
}

// What the notice line says while the run is in a stage; nothing for the ends.
QString MainWindowWidget::stage_activity(UpgradeFlow::Stage stage) const
{
    switch (stage) {
    case UpgradeFlow::kPreparing:
        return texts.op_msg_stage_preparing;
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kSecondStage:
        return texts.op_msg_stage_burning;
    case UpgradeFlow::kWaitingForBox:
        return texts.op_msg_stage_waiting_for_box;
    case UpgradeFlow::kFollowingBox:
        return texts.op_msg_stage_following_box;
    case UpgradeFlow::kVerifying:
        return texts.op_msg_stage_verifying;
    case UpgradeFlow::kFirmware:
    case UpgradeFlow::kBurnFailed:
    case UpgradeFlow::kSucceeded:
    case UpgradeFlow::kFailed:
        break;
    }
    return QString();
}

// What the notice line says while the run waits for the box.
QString MainWindowWidget::wait_activity(UpgradeFlow::Wait wait) const
{
    switch (wait) {
    case UpgradeFlow::kBoxRestarting:
        return texts.op_msg_stage_waiting_for_box;
    case UpgradeFlow::kPortComingBack:
        return texts.op_msg_wait_port_back;
    case UpgradeFlow::kBoxGettingReady:
        return texts.op_msg_wait_box_ready;
    case UpgradeFlow::kBoxReporting:
        return texts.op_msg_wait_box_report;
    case UpgradeFlow::kPortReopening:
        return texts.op_msg_wait_port_reopen;
    case UpgradeFlow::kBoxUpgrading:
        return texts.op_msg_stage_following_box;
    }
    return QString();
}

void MainWindowWidget::handle_burn_progress(DeviceUpgrade *engine, const QString &status, int value)
{
    if (DeviceUpgrade::is_failure_status(status)) {
        LOG_ENTRY() << status << "set_upg_process_type error, 状态码为 = " << value;
        show_wrong_indicator(texts.error_msg_10, kProgressWarningMsec);
    }
    ui->pgb_show_upg_status->setValue(value);
    if (value - last_progress >= kAnimatedJump && engine)
        set_progress_bar_value(engine, value);
    else
        ui->pb_new_progress->setValue(value);
    ui->lb_show_running_status->setText(texts.op_msg_burning);
    last_progress = ui->pb_new_progress->value();
}

// A large jump is spread over a hundred short steps so the operator sees the
// bar move instead of leaping; each step advances by the whole part of the
// hundredth, so the bar stops at the last value not above the target.
void MainWindowWidget::set_progress_bar_value(DeviceUpgrade *engine, int target)
{
    const int from = ui->pb_new_progress->value();
    const float step = float(target - from) / float(kAnimationSteps);
    LOG_ENTRY() << "动画进度条，从" << from << "到" << target;
    if (step < 1.0f) {
        ui->pb_new_progress->setValue(target);
        return;
    }
    float next = float(from) + step;
    while (float(target) >= next) {
        const int shown = int(next);
        ui->pb_new_progress->setValue(shown);
        engine->delay_msec(kAnimationStepMsec);
        next = float(shown) + step;
    }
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
    upgrade_timeout.set_time_out_msec(kRunClockMsec);
    int result = 0;
    {
        DeviceUpgrade engine(ui->cb_show_valid_com->currentText(), ui->le_show_dir_select->text(),
                             DeviceUpgrade::ProcessType::kNormalUpgrade);
        connect(&engine, &DeviceUpgrade::burn_progress, this, [this](const QString &, int value) {
            ui->pgb_show_upg_status->setValue(value);
            ui->lb_show_running_status->setText(texts.op_msg_burning);
        });
        run_phase = RunPhase::kTransfer;
        running = true;
        running_engine = &engine;
        result = code_of(engine.start_device_upgrade());
        if (running_ended())
            return;
        run_phase = RunPhase::kNothing;
        withdraw_close_question();
        const int seconds = upgrade_timeout.get_elapsed_sec();
        LOG_ENTRY() << "ret =" << result;
        show_legacy_burn_result(result, seconds);
    }
    LOG_ENTRY() << "finish upg";
    enable_controls();
    LOG_ENTRY() << "finish burn ret is: " << result;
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
    // Its modal loop would hold up a running operation's waits underneath.
    if (running)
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
