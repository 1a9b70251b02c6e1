#ifndef FAILUREKIND_H
#define FAILUREKIND_H

#include "process/upgradeflow.h"

class PortRefusal;

// The kinds of failure an operator can be told what to do about, and which
// kind a failed run, transfer or port is. One table for every front end: the
// command-line tool words its hints for a terminal, the window for its
// operator in the chosen language, but both pick the hint from here.
struct FailureKind
{
    enum Kind {
        kNoHint,
        kNoBoxAnswered,    // discovery heard no box
        kBoxSilent,        // the box stopped answering while its port stayed open
        kPortLost,         // the port went away, or failed, during the transfer
        kPortNotOpened,    // the box's port could not be opened for the transfer
        kBoxNotBack,       // after the package the box did not come back, or stopped reporting
        kPortForbidden,    // this user may not open the port
        kPortHeld,         // another program holds the port
        kBoxBackSilent,    // the box's port came back after its restart, but the box never answered
    };

    // A transfer (or what precedes it) that ended with the engine's answer
    // `result`, its last question unanswered for `cause`; `port_failed` when
    // the port has words of its own for it.
    static Kind kind_of_transfer(StepAnswer result, LinkError cause, bool port_failed);
    // A port another program held or this user may not open.
    static Kind kind_of_refusal(const PortRefusal &refusal);
    // A failed upgrade run that stopped at `stage` with the step's answer
    // `result` (and the transfer's `cause`); `box_reported` when the box itself ended its upgrade with a
    // failure code.
    static Kind kind_of_run(UpgradeFlow::Stage stage, StepAnswer result, LinkError cause, bool port_failed,
                            bool box_reported);
};

#endif
