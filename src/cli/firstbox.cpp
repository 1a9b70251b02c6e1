#include "firstbox.h"

#include "process/devicecheck.h"

bool FirstBox::find(const QStringList &ports)
{
    found = 0;
    refused.clear();
    probes = DeviceCheck::probe_at_once(ports);
    for (const PortProbe &answer : qAsConst(probes)) {
        if (answer.refusal.is_refused())
            refused << answer.refusal;
        if (!answer.answered)
            continue;
        if (found++ == 0)
            probe = answer;
    }
    return found > 0;
}
