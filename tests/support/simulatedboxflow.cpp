/*
 * Sets up the flow under test, giving it a clock that armed() has set to 1000 ms before the flow's
 * constructor runs.
 */
#include "simulatedboxflow.h"
#include "shorttimings.h"

namespace {

TimeOut &armed(TimeOut &clock)
{
    clock.set_time_out_msec(1000);
    return clock;
}

}

SimulatedBoxFlow::SimulatedBoxFlow() : flow(texts, armed(clock))
{
    flow.set_box_model(QStringLiteral("K7Q2A"));
    flow.set_timings(short_timings());
}

QString SimulatedBoxFlow::failure_text() const
{
    return QStringLiteral("failed at stage %1 with code %2").arg(int(flow.failed_stage())).arg(flow.failure_code());
}
