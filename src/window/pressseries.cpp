/*
 * Times each press and drops those over a second old; the press just added always stays, so the
 * list cannot run empty.
 */
#include "window/pressseries.h"

PressSeries::PressSeries()
{
    clock.start();
}

bool PressSeries::press()
{
    const qint64 now = clock.elapsed();
    recent.append(now);
    while (now - recent.first() > kWithinMsec)
        recent.removeFirst();
    if (recent.size() < kPresses)
        return false;
    recent.clear();
    return true;
}
