#include "window/runview.h"
#include "ui_mainwindowwidget.h"

#include "core/logentry.h"
#include "process/deviceupgrade.h"
#include "process/failurewording.h"
#include "window/noticeline.h"
#include "window/progressanimation.h"

namespace {

constexpr int kProgressWarningMsec = 3000;
constexpr int kProgressFull = 1000;
constexpr int kNoDeviceWarningMsec = 3000;

const char kShownModel[] = "Pelo 220";
const char kEntrySeparator[] = " : ";

}

RunView::RunView(Ui::MainWindowWidget *ui, NoticeLine *notice_line, const LanguageTexts &texts, QObject *parent)
    : QObject(parent), ui(ui), notice_line(notice_line), texts(texts),
      progress(new ProgressAnimation(ui->pb_new_progress, this))
{
}

void RunView::watch(UpgradeFlow *flow)
{
    connect(flow, &UpgradeFlow::stage_changed, this, &RunView::show_stage);
    connect(flow, &UpgradeFlow::waiting, this, [this](UpgradeFlow::Wait wait, int bound_msec) {
        notice_line->set_wait(wait_activity(wait), bound_msec, texts.op_msg_wait_left);
    });
    connect(flow, &UpgradeFlow::status_text, ui->lb_new_status, &QLabel::setText);
    connect(flow, &UpgradeFlow::detail_text, ui->lb_show_running_status, &QLabel::setText);
    connect(flow, &UpgradeFlow::burn_progress, this, &RunView::show_burn_progress);
    connect(flow, &UpgradeFlow::firmware_unchecked, ui->lb_new_failure_reason, &QLabel::setText);
}

void RunView::show_failed_end(const UpgradeFlow &flow)
{
    ui->lb_new_status->setText(FailureWording::headline(texts, flow));
    const QString ran = with_count(texts.op_msg_fail_ran, flow.run_seconds());
    ui->lb_new_failure_reason->setText(flow.failure_text() + QStringLiteral(" · ") + ran);
    ui->lb_new_next_step->setText(FailureWording::next_step(texts, flow));
}

void RunView::clear_last_end()
{
    ui->pgb_show_upg_status->setValue(0);
    progress->set_now(0);
    ui->lb_new_failure_reason->clear();
    ui->lb_new_next_step->clear();
}

void RunView::show_nothing_to_upgrade()
{
    notice_line->warn(texts.op_msg_refresh_no_device, kNoDeviceWarningMsec);
    ui->lb_new_device->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_dev_ver->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_status->setText(texts.op_msg_refresh_no_device);
}

void RunView::show_refused_configuration(const QString &problem)
{
    ui->lb_new_status->setText(texts.op_msg_fail_head_preparing);
    ui->lb_new_failure_reason->setText(problem);
    ui->lb_new_next_step->clear();
}

void RunView::show_looking()
{
    ui->lb_new_device->clear();
    ui->lb_new_dev_ver->clear();
    ui->lb_new_status->setText(texts.op_msg_refreshing);
    ui->lb_new_failure_reason->clear();
    ui->lb_new_next_step->clear();
    progress->set_now(0);
}

void RunView::show_found(const QStringList &entries)
{
    progress->set_now(0);
    if (entries.isEmpty()) {
        show_no_device();
        return;
    }
    const QString text = with_count(texts.op_msg_refresh_have_device, entries.size());
    LOG_ENTRY() << "refresh msg:" << text << ", com:ver =" << entries.first();
    ui->lb_new_device->setText(QString::fromLatin1(kShownModel));
    ui->lb_new_dev_ver->setText(display_version(entries.first()));
    ui->lb_new_status->setText(text);
    ui->lb_show_running_status->setText(text);
}

// The device fields say there is no box; the status line, which has room
// for it, says why.
void RunView::show_no_device()
{
    ui->lb_show_running_status->setText(texts.op_msg_refresh_no_device);
    ui->lb_new_device->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_dev_ver->setText(texts.pan_left_lb_msg_wait_refresh);
    ui->lb_new_status->setText(texts.op_msg_refresh_no_device);
}

// The version part of an entry with its second component shown as 0, the way
// the box's firmware line is presented to operators. An entry that is not
// "port : version" is shown as it is.
QString RunView::display_version(const QString &entry)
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

// While a package goes out, closing leaves the box with part of it; once it
// is in, the box upgrades on its own whatever the tool does.
RunView::Phase RunView::phase_of(UpgradeFlow::Stage stage)
{
    switch (stage) {
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kSecondStage:
        return Phase::kTransfer;
    case UpgradeFlow::kWaitingForBox:
    case UpgradeFlow::kFollowingBox:
    case UpgradeFlow::kVerifying:
        return Phase::kBoxUpgrade;
    default:
        return Phase::kNothing;
    }
}

void RunView::show_stage(UpgradeFlow::Stage stage)
{
    const Phase phase = phase_of(stage);
    if (phase != run_phase) {
        run_phase = phase;
        emit phase_changed();
    }
    const QString activity = stage_activity(stage);
    if (!activity.isEmpty())
        notice_line->set_activity(activity);
    switch (stage) {
    case UpgradeFlow::kBurning:
        LOG_ENTRY() << "显示升级时间:" << activity;
        break;
    case UpgradeFlow::kBurnFailed:
        ui->pgb_show_upg_status->setValue(0);
        break;
    case UpgradeFlow::kSucceeded:
        progress->set_now(kProgressFull);
        break;
    default:
        break;
    }
}

void RunView::show_burn_progress(const QString &status, int value)
{
    if (DeviceUpgrade::is_failure_status(status)) {
        LOG_ENTRY() << status << "set_upg_process_type error, 状态码为 = " << value;
        notice_line->warn(texts.error_msg_10, kProgressWarningMsec);
    }
    ui->pgb_show_upg_status->setValue(value);
    progress->show(value);
    ui->lb_show_running_status->setText(texts.op_msg_burning);
}

// What the notice line says while the run is in a stage; nothing for the ends.
QString RunView::stage_activity(UpgradeFlow::Stage stage) const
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
QString RunView::wait_activity(UpgradeFlow::Wait wait) const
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
