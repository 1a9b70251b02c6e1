#ifndef FAILUREWORDING_H
#define FAILUREWORDING_H

#include "firmware/setverdict.h"
#include "process/failurekind.h"
#include "process/upgradeflow.h"

#include <QString>

class LanguageTexts;

// How the window words a failed upgrade for the operator, in the loaded
// language: a headline that names where the run stopped, and one line on
// what to do next, chosen by the kind of failure (the same kinds the
// command-line tool gives its hints for) or, for a refused firmware set, by
// why it was refused.
struct FailureWording
{
    // What a failed run leaves to word, in whichever language is chosen later.
    struct Facts
    {
        UpgradeFlow::Stage stage = UpgradeFlow::kFailed;
        StepAnswer result;
        LinkError cause = LinkError::kNone;
        bool box_reported = false;
        // The box's port was held by another program or forbidden.
        bool port_refused = false;
        FailureKind::Kind kind = FailureKind::kNoHint;
        // Stage kFirmware: why the set was refused.
        SetVerdict refused;
        // The model the box reported, empty when unknown.
        QString box_model;
        // Stage kVerifying: the unit whose version was not confirmed.
        UnitMismatch mismatch;
    };

    static Facts facts_of(const UpgradeFlow &flow);

    static QString headline(const LanguageTexts &texts, UpgradeFlow::Stage stage, StepAnswer result,
                            bool box_reported, bool port_refused);
    static QString next_step(const LanguageTexts &texts, FailureKind::Kind kind);
    // The step that can make a refused set pass: which file, which key, which model.
    static QString firmware_next_step(const LanguageTexts &texts, const SetVerdict &refused, const QString &box_model);

    // The headlines of failed ends with their next steps, a paragraph each,
    // for the help; `model` is the product model the tool upgrades.
    static QString hints_for_help(const LanguageTexts &texts, const QString &model);

    // The unit, what it reports and what was packed; empty when no unit is known.
    static QString unit_words(const LanguageTexts &texts, const UnitMismatch &mismatch);

    static QString headline(const LanguageTexts &texts, const Facts &facts);
    static QString next_step(const LanguageTexts &texts, const Facts &facts);
};

#endif
