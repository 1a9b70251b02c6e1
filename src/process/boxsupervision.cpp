#include "process/boxsupervision.h"

#include "utilities/logentry.h"
#include "process/runcontext.h"
#include "utilities/timeout.h"

#include <QElapsedTimer>

namespace {

constexpr int kUpgradingProgressBase = 500;
constexpr int kUpgradingProgressPerPercent = 5;

// Byte `index` of a reply as a signed number; bytes the reply lacks read as 0.
int signed_byte(const QByteArray &payload, int index)
{
    // The cast to qint8 restores negative codes: the byte 0xFD reads as -3, not 253.
    return index < payload.size() ? int(qint8(payload.at(index))) : 0;
}

// The box's own upgrade fills the upper half of the progress scale.
int upgrading_progress(const QByteArray &payload)
{
    // 40 percent gives 40 * 5 + 500 = 700, and 100 percent gives 1000.
    return signed_byte(payload, Protocol::kStatusPercentByte) * kUpgradingProgressPerPercent + kUpgradingProgressBase;
}

}

Protocol::StatusClass BoxSupervision::classify_box_status(int code)
{
    return Protocol::status_class(code);
}

// Asks for the status after dropping whatever the box sent before, asking
// again every `resend_every_msec` while no reply comes.
LinkReply BoxSupervision::ask_status(int timeout_msec, int resend_every_msec)
{
    Communication *link = run.link();
    // Without this, a late reply to an earlier question could pass for the answer to this one.
    link->read_data(true);
    TimeOut deadline;
    deadline.set_time_out_msec(timeout_msec);
    return link->ask(Protocol::kCmdStatus, QByteArray(1, char(Protocol::kStatusRequestPayload)), deadline,
                     resend_every_msec);
}

int BoxSupervision::get_box_status_now(int timeout_ms)
{
    if (!run.has_link())
        return Protocol::BoxStatus::kNoAnswer;
    const LinkReply reply = ask_status(timeout_ms, Protocol::kStatusNowRequestEveryMsec);
    if (!reply.ok())
        return Protocol::BoxStatus::kNoAnswer;
    const QByteArray &payload = reply.frame.payload;
    LOG_ENTRY() << "get status code = " << signed_byte(payload, Protocol::kStatusCodeByte) << " payload = "
                << QString::fromLatin1(payload.toHex().toUpper());
    return signed_byte(payload, Protocol::kStatusCodeByte);
}

// Asks for the status every kFollowRequestEveryMsec until the box ends its
// upgrade, reports a failure, goes away, or the time is up.
FollowResult BoxSupervision::refresh_box_upgrade_status(int max_msec)
{
    if (!run.has_link())
        return FollowResult::kTimedOut;
    // A negative max_msec becomes 0, and one above the box's own limit is cut to that limit.
    const int limit_msec = qBound(0, max_msec, Protocol::kFollowTimeoutMsec);
    TimeOut deadline;
    deadline.set_time_out_msec(limit_msec);
    LOG_ENTRY() << "升级开始，监听进度条，超时时间为：" << limit_msec;

    QElapsedTimer since_request;
    while (true) {
        since_request.start();
        // One question may use all the time left, repeating itself meanwhile, so a single lost
        // reply does not end the following. The wait is at least 1 ms even when nothing remains.
        const LinkReply reply = ask_status(qMax(1, deadline.remaining_msec()), Protocol::kFollowRequestEveryMsec);
        // A reply that arrives once the time is up counts as a timeout, whatever it says.
        if (!reply.ok() || deadline.is_time_out()) {
            LOG_ENTRY() << "收纳盒升级超时";
            return FollowResult::kTimedOut;
        }
        if (const std::optional<FollowResult> ended = take_status(reply.frame.payload))
            return *ended;
        // Only the rest of the period is waited: with a period of 1000 ms and a reply after 200
        // ms, that is 800 ms, or less if the deadline comes sooner.
        run.pause(qMin(deadline.remaining_msec(),
                       int(qMax<qint64>(0, Protocol::kFollowRequestEveryMsec - since_request.elapsed()))));
    }
}

std::optional<FollowResult> BoxSupervision::take_status(const QByteArray &payload)
{
    const int status = signed_byte(payload, Protocol::kStatusCodeByte);
    // Logged only on a change, since the same status usually repeats over many replies. The value
    // stays for last_box_status() after the following ends.
    if (status != last_status_seen) {
        LOG_ENTRY() << "上次升级状态=" << last_status_seen << "当前升级状态=" << status;
        last_status_seen = status;
    }
    const Protocol::StatusClass status_class = classify_box_status(status);
    if (status_class == Protocol::StatusClass::kFailed) {
        // For this stage the progress argument carries the failure code, not a progress value.
        run.report_progress(BurnStage::kUpgradeFailed, status);
        LOG_ENTRY() << "收纳盒升级失败，失败码为：" << status;
        return FollowResult::kFailed;
    }
    if (status_class == Protocol::StatusClass::kUpgrading) {
        const int progress = upgrading_progress(payload);
        run.report_progress(BurnStage::kUpgrading, progress);
        LOG_ENTRY() << "升级中, progress = " << progress;
        // Tested after the report, so the final progress is passed on before success is returned.
        if (status == Protocol::BoxStatus::kUpgradeDone)
            return FollowResult::kSucceeded;
    }
    // Any other status class leaves the progress as it was and lets the loop ask again.
    return std::nullopt;
}

StatusSupport BoxSupervision::check_status_support()
{
    if (!run.has_link())
        return StatusSupport::kUnsupported;
    // Any reply counts, whatever status it carries; silence until the timeout means unsupported.
    const bool answered =
        ask_status(Protocol::kStatusSupportTimeoutMsec, Protocol::kStatusSupportRequestEveryMsec).ok();
    return answered ? StatusSupport::kSupported : StatusSupport::kUnsupported;
}
