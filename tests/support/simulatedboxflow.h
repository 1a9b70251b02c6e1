#ifndef SIMULATEDBOXFLOW_H
#define SIMULATEDBOXFLOW_H

#include "core/languagetexts.h"
#include "process/upgradeflow.h"
#include "utilities/timeout.h"

#include <QString>

// An upgrade flow made as the window and the tool make it, for a simulated
// box: the built-in texts, the run's clock armed at one second, the model
// the simulator reports, and the short pauses of a simulated box. The texts and the clock live as long as the flow,
// which holds on to them.
class SimulatedBoxFlow
{
public:
    SimulatedBoxFlow();
    SimulatedBoxFlow(const SimulatedBoxFlow &) = delete;
    SimulatedBoxFlow &operator=(const SimulatedBoxFlow &) = delete;

    // Where a run that did not verify stopped, for a failure message.
    QString failure_text() const;

    LanguageTexts texts;
    TimeOut clock;
    UpgradeFlow flow;
};

#endif
