#ifndef FAILUREWORDING_H
#define FAILUREWORDING_H

#include "process/failurekind.h"
#include "process/upgradeflow.h"

#include <QString>

class LanguageTexts;

// How the window words a failed upgrade for the operator, in the loaded
// language: a headline that names where the run stopped, and one line on
// what to do next, chosen by the kind of failure (the same kinds the
// command-line tool gives its hints for).
struct FailureWording
{
    // `port_refused`: the box's port was held by another program or forbidden.
    static QString headline(const LanguageTexts &texts, UpgradeFlow::Stage stage, int result, bool box_reported,
                            bool port_refused);
    static QString next_step(const LanguageTexts &texts, FailureKind::Kind kind);

    // The same for a run that has just failed.
    static QString headline(const LanguageTexts &texts, const UpgradeFlow &flow);
    static QString next_step(const LanguageTexts &texts, const UpgradeFlow &flow);
};

#endif
