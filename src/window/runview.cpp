#include "window/runview.h"

#include "utilities/logentry.h"
#include "process/deviceupgrade.h"
#include "process/failurewording.h"
#include "process/protocol.h"
#include "window/noticeline.h"
#include "window/progressanimation.h"
#include "window/versionwords.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>

namespace {

constexpr int kProgressWarningMsec = 3000;
constexpr int kProgressFull = 1000;
constexpr int kNoDeviceWarningMsec = 3000;

const char kShownModel[] = "Pelo 220";
const char kEntrySeparator[] = " : ";
// The bar's style sheet colours its chunk by this property.
const char kEndedProperty[] = "ended";
const char kFailedEnd[] = "failed";

}

RunView::RunView(const Widgets &widgets, NoticeLine *notice_line, const LanguageTexts &texts, QObject *parent)
    : QObject(parent), parts(widgets), notice_line(notice_line), texts(texts),
      progress(new ProgressAnimation(parts.progress, this))
{
}

void RunView::watch(UpgradeFlow *flow)
{
    connect(flow, &UpgradeFlow::stage_changed, this, &RunView::show_stage);
    connect(flow, &UpgradeFlow::waiting, this, [this](UpgradeFlow::Wait wait, int bound_msec) {
        notice_line->set_wait(wait_activity(wait), bound_msec, texts.op_msg_wait_left);
    });
    connect(flow, &UpgradeFlow::status_text, parts.status, &QLabel::setText);
    connect(flow, &UpgradeFlow::detail_text, parts.running_status, &QLabel::setText);
    connect(flow, &UpgradeFlow::burn_progress, this, &RunView::show_burn_progress);
    connect(flow, &UpgradeFlow::package_size, this, &RunView::start_sending);
    connect(flow, &UpgradeFlow::firmware_unchecked, parts.failure_reason, &QLabel::setText);
}

// The reason keeps the words of the run's language; the rest follows the chosen one.
void RunView::show_failed_end(const UpgradeFlow &flow)
{
    const FailureWording::Facts facts = FailureWording::facts_of(flow);
    const QString reason = flow.failure_text();
    const int seconds = flow.run_seconds();
    mark_bar_failed(true);
    mark_reason_verified(false);
    say([this, facts, reason, seconds] {
        parts.status->setText(FailureWording::headline(texts, facts));
        const QString ran = with_count(texts.op_msg_fail_ran, seconds);
        const QString unit = FailureWording::unit_words(texts, facts.mismatch);
        parts.failure_reason->setText(reason + (unit.isEmpty() ? QString() : QStringLiteral(": ") + unit)
                                           + QStringLiteral(" · ") + ran);
        parts.next_step->setText(FailureWording::next_step(texts, facts));
        parts.status->setAccessibleDescription(parts.failure_reason->text() + QLatin1Char('\n')
                                                    + parts.next_step->text());
    });
    announce_end();
}

void RunView::show_verified_end(int seconds, const QJsonObject &before, const QJsonObject &after)
{
    say([this, seconds, before, after] {
        parts.status->setText(with_count(texts.op_msg_upgrade_verified, seconds));
        const VersionWords versions(texts);
        mark_reason_verified(true);
        parts.failure_reason->setText(versions.case_unit(before, after));
        parts.failure_reason->setToolTip(versions.all_units(before, after));
        parts.status->setAccessibleDescription(parts.failure_reason->toolTip());
    });
    announce_end();
}

// A screen reader reads the end aloud as it is shown, wherever the focus is.
void RunView::announce_end()
{
    QAccessibleEvent alert(parts.status, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void RunView::clear_last_end()
{
    parts.legacy_progress->setValue(0);
    progress->set_now(0);
    parts.failure_reason->clear();
    parts.failure_reason->setToolTip(QString());
    parts.next_step->clear();
    last_words = nullptr;
    crawl_told = false;
    parts.status->setAccessibleDescription(QString());
    mark_bar_failed(false);
    mark_reason_verified(false);
}

// Under a verified end the line of a failure's reason tells the units'
// versions, in the colour of a note rather than of a failure.
void RunView::mark_reason_verified(bool verified)
{
    QLabel *line = parts.failure_reason;
    line->setProperty("verified", verified);
    line->style()->unpolish(line);
    line->style()->polish(line);
}

// A failed end colours the bar however far it had come.
void RunView::mark_bar_failed(bool failed)
{
    QProgressBar *bar = parts.progress;
    bar->setProperty(kEndedProperty, failed ? QLatin1String(kFailedEnd) : QString());
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
}

void RunView::show_nothing_to_upgrade()
{
    notice_line->warn(texts.op_msg_refresh_no_device, kNoDeviceWarningMsec);
    found_entry.clear();
    show_box();
    say([this] { parts.status->setText(texts.op_msg_refresh_no_device); });
}

void RunView::show_refused_configuration(const QString &problem)
{
    say([this, problem] {
        parts.status->setText(texts.op_msg_fail_head_preparing);
        parts.failure_reason->setText(problem);
        parts.next_step->clear();
    });
}

void RunView::show_looking()
{
    found_entry.clear();
    parts.device->clear();
    parts.device_version->clear();
    parts.failure_reason->clear();
    parts.next_step->clear();
    parts.status->setAccessibleDescription(QString());
    mark_bar_failed(false);
    say([this] { parts.status->setText(texts.op_msg_refreshing); });
    progress->set_now(0);
}

void RunView::show_found(const QStringList &entries)
{
    progress->set_now(0);
    if (entries.isEmpty()) {
        show_no_device();
        return;
    }
    found_entry = entries.first();
    show_box();
    const int count = int(entries.size());
    say([this, count] {
        const QString text = with_count(texts.op_msg_refresh_have_device, count);
        parts.status->setText(text);
        parts.running_status->setText(text);
    });
    LOG_ENTRY() << "refresh msg:" << parts.status->text() << ", com:ver =" << found_entry;
}

void RunView::show_again()
{
    show_box();
    if (last_words)
        last_words();
}

void RunView::say(std::function<void()> words)
{
    last_words = std::move(words);
    last_words();
}

// The model and version of the box found, or that none is connected.
void RunView::show_box()
{
    const QString hint = found_entry.isEmpty() ? QString() : VersionWords(texts).own_version_hint();
    parts.device_version->setToolTip(hint);
    parts.device_version->setAccessibleDescription(hint);
    if (found_entry.isEmpty()) {
        parts.device->setText(texts.pan_left_lb_msg_wait_refresh);
        parts.device_version->setText(texts.pan_left_lb_msg_wait_refresh);
        return;
    }
    parts.device->setText(QString::fromLatin1(kShownModel));
    parts.device_version->setText(display_version(found_entry));
}

// The device fields say there is no box; the status line, which has room
// for it, says why.
void RunView::show_no_device()
{
    found_entry.clear();
    show_box();
    say([this] {
        parts.running_status->setText(texts.op_msg_refresh_no_device);
        parts.status->setText(texts.op_msg_refresh_no_device);
    });
}

// The version part of an entry, as every place shows a box's own version.
// An entry that is not "port : version" is shown as it is.
QString RunView::display_version(const QString &entry)
{
    if (!entry.contains(QLatin1String(kEntrySeparator)))
        return entry;
    return VersionWords::own_version(entry.section(QLatin1String(kEntrySeparator), 1));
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
    stage_words = activity;
    if (!activity.isEmpty())
        notice_line->set_activity(activity);
    if (crawl_told && stage != UpgradeFlow::kBurning && stage != UpgradeFlow::kSecondStage) {
        crawl_told = false;
        parts.next_step->clear();
    }
    switch (stage) {
    case UpgradeFlow::kBurning:
        LOG_ENTRY() << "显示升级时间:" << activity;
        break;
    case UpgradeFlow::kBurnFailed:
        // The line stops turning as the end is told, not when the run has tidied up.
        notice_line->end_activity();
        parts.legacy_progress->setValue(0);
        break;
    case UpgradeFlow::kFailed:
        notice_line->end_activity();
        break;
    case UpgradeFlow::kSucceeded:
        notice_line->end_activity();
        progress->set_now(kProgressFull);
        break;
    default:
        break;
    }
}

void RunView::show_burn_progress(BurnStage stage, int value)
{
    if (stage == BurnStage::kTransferring)
        count_packet();
    if (stage == BurnStage::kUpgradeFailed) {
        LOG_ENTRY() << DeviceUpgrade::log_name_of(stage) << "set_upg_process_type error, 状态码为 = " << value;
        notice_line->warn(texts.error_msg_10, kProgressWarningMsec);
    }
    parts.legacy_progress->setValue(value);
    progress->show(value);
    parts.running_status->setText(texts.op_msg_burning);
}

void RunView::start_sending(qint64 package_bytes)
{
    pace.start(package_bytes);
    packets = 0;
}

// Each packet's progress comes before it goes out: the ones before it have gone.
void RunView::count_packet()
{
    if (packets == 0)
        sending_clock.start();
    pace.sent(packets * Protocol::kPacketDataSize, sending_clock.elapsed());
    ++packets;
    if (!pace.is_known() || stage_words.isEmpty())
        return;
    notice_line->set_activity(stage_words + QStringLiteral(" · ") + pace_words());
    if (pace.crawls() != crawl_told) {
        crawl_told = pace.crawls();
        parts.next_step->setText(crawl_told ? texts.op_msg_hint_send_slow : QString());
    }
}

// The pace in KB/s with one decimal, and the time left in seconds up to a
// minute and a half, in minutes beyond.
QString RunView::pace_words() const
{
    constexpr qint64 kMinutesFromSeconds = 90;
    const QString rate = QString::number(double(pace.bytes_per_second()) / 1024.0, 'f', 1);
    const qint64 left = pace.seconds_left();
    if (left < 0)
        return QString(texts.op_msg_send_pace_seconds).replace(QLatin1String("%1"), rate)
            .replace(QLatin1String("%2"), QStringLiteral("?"));
    const bool minutes = left >= kMinutesFromSeconds;
    return QString(minutes ? texts.op_msg_send_pace_minutes : texts.op_msg_send_pace_seconds)
        .replace(QLatin1String("%1"), rate)
        .replace(QLatin1String("%2"), QString::number(minutes ? (left + 59) / 60 : left));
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
