/*
 * Asks the box for its status and follows it while it upgrades itself. The single query, the
 * follow loop and the support check all set a deadline and draw replies from next_status_reply,
 * which paces the requests. Replies are decoded as signed bytes, and in the follow loop
 * classify_box_status decides whether to go on, report progress or end. The last code followed is
 * kept at file level, outside the objects.
 */
#include "deviceupgrade.h"

#include "communication.h"
#include "logentry.h"
#include "protocol.h"

namespace {

constexpr int kUpgradingProgressBase = 500;
constexpr int kUpgradingProgressPerPercent = 5;

// Written by refresh_box_upgreade_status alone and not reset when a new follow begins;
// get_box_status_now leaves it untouched.
int last_status_seen = 0;

// Milliseconds left of a pacing interval that started `elapsed` ago.
int msec_left(const QElapsedTimer &since, int interval)
{
    // Clamped at zero: 250 ms into a 200 ms interval leaves 0, not -50, so an overdue request is
    // not waited for.
    return int(qMax<qint64>(0, interval - since.elapsed()));
}

// Byte `index` of a reply as a signed number; bytes the reply lacks read as 0.
int signed_byte(const QByteArray &payload, int index)
{
    // The cast to qint8 makes 0xFF read as -1 rather than 255.
    return index < payload.size() ? int(qint8(payload.at(index))) : 0;
}

// The box's own upgrade fills the upper half of the progress scale.
int upgrading_progress(const QByteArray &payload)
{
    // A percent byte of 40 gives 40 * 5 + 500 = 700 and 100 gives 1000; a reply too short to carry
    // the byte gives 500.
    return signed_byte(payload, Protocol::kStatusPercentByte) * kUpgradingProgressPerPercent + kUpgradingProgressBase;
}

}

void DeviceUpgrade::send_status_request()
{
    send_frame(Protocol::kCmdStatus, QByteArray(1, char(Protocol::kStatusRequestPayload)));
}

int DeviceUpgrade::classify_box_status(int code)
{
    // A code missing from both lists keeps the follow loop running until its deadline, so a new
    // code that ends an upgrade must be listed here.
    switch (code) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 12:
    case 13:
    case 14:
    case 19:
        return int(Protocol::StatusClass::kUpgrading);
    case 7:
    case 8:
    case 9:
    case 10:
    case 15:
    case 16:
    case 17:
    case 20:
        return int(Protocol::StatusClass::kFailed);
    default:
        // 0, 1, 2, 11, 18, and codes no box should send: keep watching.
        return int(Protocol::StatusClass::kWaiting);
    }
}

int DeviceUpgrade::last_box_status()
{
    return last_status_seen;
}

// The first call sends the request; each call then returns with the next
// status reply, or false once the deadline passed. While no reply comes the
// request goes out again when it is due, and a reply is looked at as soon as
// it arrives.
bool DeviceUpgrade::next_status_reply(StatusPolling &polling)
{
    // The flag holds for one call. Without it, a later call waits for bytes before it looks for a
    // frame; with it, the call looks at once, since another reply may already be there.
    bool look = polling.look_again_at_once;
    polling.look_again_at_once = false;
    if (!polling.asked) {
        communication->read_data(true);
        send_status_request();
        polling.since_request.start();
        polling.asked = true;
        look = true;
    }
    while (true) {
        if (look) {
            // The deadline is tested before the frame is taken, so a reply found too late is not
            // returned.
            if (polling.deadline.is_time_out())
                return false;
            if (take_frame(Protocol::kCmdStatus))
                return true;
        }
        look = true;
        if (polling.since_request.elapsed() >= polling.ask_every_msec) {
            if (polling.reset_before_asking)
                communication->read_data(true);
            send_status_request();
            polling.since_request.restart();
        }
        // Waiting no longer than until the next request is due keeps the request interval steady,
        // however often bytes arrive in between.
        communication->wait_for_bytes(msec_left(polling.since_request, polling.ask_every_msec));
    }
}

int DeviceUpgrade::get_box_status_now(int timeout_ms)
{
    if (!has_link())
        return Protocol::BoxStatus::kNoAnswer;
    TimeOut deadline;
    deadline.set_time_out_msec(timeout_ms);
    StatusPolling polling {deadline, Protocol::kStatusNowRequestEveryMsec, true};
    if (!next_status_reply(polling))
        return Protocol::BoxStatus::kNoAnswer;
    const QByteArray payload = communication->get_frame().payload;
    LOG_ENTRY() << "get status code = " << signed_byte(payload, Protocol::kStatusCodeByte) << " payload = "
                << QString::fromLatin1(payload.toHex().toUpper());
    // A reply whose handling ran past the deadline counts as no answer too.
    if (deadline.is_time_out())
        return Protocol::BoxStatus::kNoAnswer;
    return signed_byte(payload, Protocol::kStatusCodeByte);
}

int DeviceUpgrade::refresh_box_upgreade_status(int max_msec)
{
    if (!has_link())
        return kFollowTimedOut;
    // A negative limit becomes 0, and one above kFollowTimeoutMsec is cut down to it.
    const int limit_msec = qBound(0, max_msec, Protocol::kFollowTimeoutMsec);
    TimeOut deadline;
    deadline.set_time_out_msec(limit_msec);
    LOG_ENTRY() << "升级开始，监听进度条，超时时间为：" << limit_msec;

    StatusPolling polling {deadline, Protocol::kFollowRequestEveryMsec, false};
    int status = 0;
    bool failed = false;
    while (next_status_reply(polling)) {
        const QByteArray payload = communication->get_frame().payload;
        status = signed_byte(payload, Protocol::kStatusCodeByte);
        // Logging only changes keeps repeated replies with the same code out of the log.
        if (status != last_status_seen) {
            LOG_ENTRY() << "上次升级状态=" << last_status_seen << "当前升级状态=" << status;
            last_status_seen = status;
        }
        const auto status_class = Protocol::StatusClass(classify_box_status(status));
        if (status_class == Protocol::StatusClass::kWaiting) {
            polling.look_again_at_once = true;
            continue;
        }
        if (status_class == Protocol::StatusClass::kFailed) {
            // The value sent with this status is the box's code, not a point on the progress
            // scale.
            emit burn_progress(kUpgradeFailedStatus, status);
            failed = true;
            break;
        }
        const int progress = upgrading_progress(payload);
        emit burn_progress(kUpgradingStatus, progress);
        LOG_ENTRY() << "升级中, progress = " << progress;
        // Tested after the emit so that the final progress is still reported. Only codes classed
        // as kUpgrading get this far, so kUpgradeDone has to stay in that class.
        if (status == Protocol::BoxStatus::kUpgradeDone)
            break;
    }

    // The deadline is judged before the failed flag: a failure seen just as time runs out is
    // returned as a timeout, though its signal has gone out.
    if (deadline.is_time_out()) {
        LOG_ENTRY() << "收纳盒升级超时";
        return kFollowTimedOut;
    }
    if (failed) {
        LOG_ENTRY() << "收纳盒升级失败，失败码为：" << status;
        return kFollowFailed;
    }
    return kFollowSucceeded;
}

int DeviceUpgrade::check_status_support()
{
    if (!has_link())
        return 1;
    TimeOut deadline;
    deadline.set_time_out_msec(Protocol::kStatusSupportTimeoutMsec);
    StatusPolling polling {deadline, Protocol::kStatusSupportRequestEveryMsec, false};
    // The result can be ignored because false comes back only once the deadline has passed, which
    // the next line tests. A reply with any status code counts as support.
    next_status_reply(polling);
    return deadline.is_time_out() ? 1 : 0;
}
