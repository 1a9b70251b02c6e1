/*
 * Polls a condition against an elapsed timer, and reads the CPU clock of the whole process.
 */
#include "linkwait.h"

#include "process/communication.h"

#include <QElapsedTimer>
#include <ctime>

namespace {

constexpr int kLookEveryMsec = 5;

}

double process_cpu_msec()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

bool wait_until(const std::function<bool()> &condition, int max_msec)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // Checked after the condition, so a max_msec of 0 still gives it one look.
        if (clock.elapsed() >= max_msec)
            return false;
        Communication::delay_msec(kLookEveryMsec);
    }
    return true;
}
