#ifndef LINKWAIT_H
#define LINKWAIT_H

#include <QtGlobal>
#include <functional>

// CPU time the whole process has used so far, in milliseconds.
double process_cpu_msec();

// Lets the event loop run (sleeping between short looks) until `condition`
// holds or `max_msec` pass; returns the condition's final value.
bool wait_until(const std::function<bool()> &condition, int max_msec);

#endif
