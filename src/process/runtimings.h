#ifndef RUNTIMINGS_H
#define RUNTIMINGS_H

// Every pause a run makes and every bound it waits to, in one value handed to
// the run: the shipped values by default, which a real box needs; tests hand
// short ones, since a simulated box reboots in a fraction of a second.
struct RunTimings
{
    // Pauses: the run waits this long whatever the box does meanwhile.
    int after_burn_msec = 5000;             // the box reboots after a package went out
    int after_special_burn_msec = 6000;     // ... after a special first stage
    int look_again_msec = 500;              // between two looks at a box not yet there or ready
    int failed_end_msec = 500;              // after a failed run, before its port closes
    int reopen_after_waiting_msec = 25000;  // the port closed while the box says "waiting"
    int reopen_after_silence_msec = 30000;  // the port closed while the box keeps silent
    int direct_burn_hold_msec = 5000;       // a direct burn takes no new file after a result

    // Bounds: the longest the run waits for each thing before it gives up.
    int readiness_msec = 60000;        // a box just opened answers its version query
    int port_back_msec = 60000;        // the box's port is back after its reboot
    int ready_msec = 120000;           // after a special first stage, the box answers "ready"
    int finish_msec = 140000;          // the box reports the end of its own upgrade
    int package_lock_msec = 60000;     // another run packing into the same folder lets go
};

#endif
