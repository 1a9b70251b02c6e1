#ifndef PAUSESCALE_H
#define PAUSESCALE_H

#include "process/runtimings.h"

// The tool's runs pause as a real box needs unless K7Q2_PAUSE_PERCENT holds
// a whole number from 1 to 99: then every fixed pause (after the burn,
// between looks, before a port opens again, after a failed run) is that
// share of its shipped length. The box simulator reboots at once and needs
// no more; a real box needs the whole pause. The bounds stay as shipped.
namespace PauseScale {

constexpr const char *kVariable = "K7Q2_PAUSE_PERCENT";

RunTimings timings_from_environment();
// The shipped timings with their pauses at `percent` of their length.
RunTimings scaled(int percent);

}

#endif
