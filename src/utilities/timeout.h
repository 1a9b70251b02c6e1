#ifndef TIMEOUT_H
#define TIMEOUT_H

#include <QElapsedTimer>
#include <QtGlobal>

// A deadline that waiting loops poll. It never waits or signals by itself.
// Deadlines run on a monotonic clock so that a wait is not cut short or
// stretched when midnight passes or the wall clock is set.
class TimeOut
{
public:
    TimeOut();

    bool set_time_out_msec(int milliseconds);
    bool set_time_out_sec(int seconds);

    // Also true while the time-out has never been armed.
    bool is_time_out() const;
    // Milliseconds until the time-out; 0 once it passed or while never armed.
    int remaining_msec() const;

    // Whole wall-clock seconds since the last arming (or construction).
    int get_elapsed_sec() const;

    // Seconds between two wall-clock instants in milliseconds since the
    // epoch, each truncated to whole seconds first; never negative.
    static int whole_seconds_between(qint64 start_epoch_msec, qint64 now_epoch_msec);

private:
    enum Mode { kArmedMsec = 0, kArmedSec = 1, kNotArmed = 2 };

    void restart();

    QElapsedTimer clock;
    qint64 start_epoch_msec = 0;
    int milliseconds = 0;
    int seconds = 0;
    Mode mode = kNotArmed;
};

#endif
