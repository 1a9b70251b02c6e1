#ifndef STAGENAMES_H
#define STAGENAMES_H

#include "process/upgradeflow.h"

#include <QString>

// The names an upgrade's stages have where they are written down: a
// worker's reports, the --json results and the record lines ("burning",
// "following-box", ...). Whoever reads them back for an operator turns the
// name into the stage again and words it in the operator's language.
struct StageNames
{
    static QString name_of(UpgradeFlow::Stage stage);
    // False when the name is no stage of the flow (a worker that ended
    // without an outcome, a refused port).
    static bool stage_of(const QString &name, UpgradeFlow::Stage *stage);
    // The answer a record's code stands for at `stage`, where the outcome
    // carries it as a number: the engine's answers are 0 or negative, the
    // settings' and the checks' positive, the box's own the status codes.
    // A failure the box reported itself is read as its status code.
    static StepAnswer answer_of(UpgradeFlow::Stage stage, int code, bool box_reported);
};

#endif
