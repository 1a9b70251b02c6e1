#include "pausescale.h"

#include <QtGlobal>

RunTimings PauseScale::timings_from_environment()
{
    bool valid = false;
    const int percent = qEnvironmentVariableIntValue(kVariable, &valid);
    return valid && percent > 0 && percent < 100 ? scaled(percent) : RunTimings();
}

RunTimings PauseScale::scaled(int percent)
{
    RunTimings timings;
    for (int *pause : {&timings.after_burn_msec, &timings.after_special_burn_msec, &timings.look_again_msec,
                       &timings.failed_end_msec, &timings.reopen_after_waiting_msec,
                       &timings.reopen_after_silence_msec, &timings.direct_burn_hold_msec})
        *pause = *pause * percent / 100;
    return timings;
}
