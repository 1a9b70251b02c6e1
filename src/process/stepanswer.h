#ifndef STEPANSWER_H
#define STEPANSWER_H

#include "process/engineresults.h"
#include "process/unitchecks.h"

// What the step an upgrade stopped at answered: one of the engine's typed
// answers, or a status code the box itself sent. It keeps its type until
// its number is shown or stored (code()), so that two answers with the same
// number (the box's status 1 and FollowResult::kTimedOut) are never taken
// for one another.
class StepAnswer
{
public:
    // No answer: the step failed before anything was asked (a refused set,
    // a setting that cannot be read).
    StepAnswer() = default;
    StepAnswer(EngineResult result) : source(Source::kEngine), value(code_of(result)) {}
    StepAnswer(FollowResult result) : source(Source::kFollowing), value(code_of(result)) {}
    StepAnswer(ProcessTypeSetting result) : source(Source::kSetting), value(code_of(result)) {}
    StepAnswer(UnitChecks::CheckResult result) : source(Source::kCheck), value(int(result)) {}
    // A status code of the box (Protocol::BoxStatus, or its failure code).
    static StepAnswer box_status(int status) { return StepAnswer(Source::kBox, status); }

    // The number the answer is shown, logged and stored as.
    int code() const { return value; }

    friend bool operator==(const StepAnswer &one, const StepAnswer &other)
    {
        return one.source == other.source && one.value == other.value;
    }
    friend bool operator!=(const StepAnswer &one, const StepAnswer &other) { return !(one == other); }

private:
    enum class Source { kNone, kEngine, kFollowing, kSetting, kCheck, kBox };

    StepAnswer(Source source, int value) : source(source), value(value) {}

    Source source = Source::kNone;
    int value = 0;
};

#endif
