/*
 * Arming with a nonzero length restarts two clocks together: a monotonic one that decides expiry
 * and remaining time, and a wall-clock stamp that serves only the elapsed seconds. The mode set
 * last picks which stored length counts, so the other may stay stale.
 */
#include "timeout.h"

#include "utilities/logentry.h"

#include <QDateTime>

TimeOut::TimeOut()
{
    restart();
}

void TimeOut::restart()
{
    clock.start();
    start_epoch_msec = QDateTime::currentMSecsSinceEpoch();
}

bool TimeOut::set_time_out_msec(int milliseconds)
{
    // Zero is refused before anything changes, so a deadline armed earlier keeps running from its
    // old start.
    if (milliseconds == 0) {
        LOG_ENTRY() << "TimeOut::set_time_out_msec(): timeout set is invalid, wrong data is" << milliseconds;
        return false;
    }
    restart();
    this->milliseconds = milliseconds;
    mode = kArmedMsec;
    return true;
}

bool TimeOut::set_time_out_sec(int seconds)
{
    if (seconds == 0) {
        LOG_ENTRY() << "TimeOut::set_time_out_sec(): timeout set is invalid, wrong data is" << seconds;
        return false;
    }
    restart();
    this->seconds = seconds;
    mode = kArmedSec;
    return true;
}

bool TimeOut::is_time_out() const
{
    switch (mode) {
    case kArmedMsec:
        return clock.elapsed() >= milliseconds;
    case kArmedSec:
        // Widened before multiplying, since from 2147484 seconds on the product would overflow an
        // int.
        return clock.elapsed() >= qint64(seconds) * 1000;
    case kNotArmed:
        break;
    }
    return true;
}

int TimeOut::remaining_msec() const
{
    qint64 length = 0;
    switch (mode) {
    case kArmedMsec:
        length = milliseconds;
        break;
    case kArmedSec:
        length = qint64(seconds) * 1000;
        break;
    case kNotArmed:
        return 0;
    }
    return int(qBound<qint64>(0, length - clock.elapsed(), length));
}

int TimeOut::get_elapsed_sec() const
{
    return whole_seconds_between(start_epoch_msec, QDateTime::currentMSecsSinceEpoch());
}

int TimeOut::whole_seconds_between(qint64 start_epoch_msec, qint64 now_epoch_msec)
{
    // This counts second boundaries crossed: 1999 to 2000 gives 1, while 1000 to 1999 gives 0.
    const qint64 whole = now_epoch_msec / 1000 - start_epoch_msec / 1000;
    return int(qMax<qint64>(0, whole));
}
