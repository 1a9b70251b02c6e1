#ifndef SHORTTIMINGS_H
#define SHORTTIMINGS_H

#include "process/runtimings.h"

// The pauses of a run against a simulated box, which reboots in a few
// hundred milliseconds and answers at once: short, so that a test waits for
// what the box does rather than for the time a real box needs. The bounds
// stay the shipped ones; a test that needs one shorter sets it.
inline RunTimings short_timings()
{
    RunTimings timings;
    timings.after_burn_msec = 500;
    timings.after_special_burn_msec = 500;
    timings.look_again_msec = 50;
    timings.failed_end_msec = 50;
    timings.reopen_after_waiting_msec = 1000;
    timings.reopen_after_silence_msec = 1000;
    timings.direct_burn_hold_msec = 500;
    return timings;
}

#endif
