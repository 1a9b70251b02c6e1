/*
 * Takes the live clock while running and the recorded duration, rounded, once finished; otherwise
 * 0.
 */
#include "stationslot.h"

#include <QtMath>

int StationSlot::seconds() const
{
    if (state == kRunning && clock.isValid())
        return int(clock.elapsed() / 1000);
    if (state == kPassed || state == kFailed)
        return qRound(outcome.value(QStringLiteral("seconds")).toDouble());
    return 0;
}
