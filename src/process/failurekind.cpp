#include "process/failurekind.h"

#include "process/protocol.h"
#include "utilities/portrefusal.h"

FailureKind::Kind FailureKind::kind_of_transfer(StepAnswer result, LinkError cause, bool port_failed)
{
    if (result == EngineResult::kNoPort)
        return kPortNotOpened;
    if (port_failed || cause == LinkError::kPortGone)
        return kPortLost;
    // A header the box leaves unanswered is how it refuses one: only the
    // packets' silence is the box's.
    if (result == EngineResult::kBoxTimedOut)
        return kBoxSilent;
    return kNoHint;
}

FailureKind::Kind FailureKind::kind_of_refusal(const PortRefusal &refusal)
{
    switch (refusal.kind()) {
    case PortRefusal::kForbidden:
        return kPortForbidden;
    case PortRefusal::kHeld:
        return kPortHeld;
    case PortRefusal::kDoesNotOpen:
    case PortRefusal::kBanned:
    case PortRefusal::kHangs:
        return kPortNotOpened;
    case PortRefusal::kNone:
        break;
    }
    return kNoHint;
}

FailureKind::Kind FailureKind::kind_of_run(UpgradeFlow::Stage stage, StepAnswer result, LinkError cause,
                                           bool port_failed, bool box_reported)
{
    switch (stage) {
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kBurnFailed:
        return kind_of_transfer(result, cause, port_failed);
    case UpgradeFlow::kSecondStage:
        if (result == StepAnswer::box_status(Protocol::BoxStatus::kNoAnswer))
            return kBoxBackSilent;
        return kind_of_transfer(result, cause, port_failed);
    case UpgradeFlow::kWaitingForBox:
        return kBoxNotBack;
    case UpgradeFlow::kFollowingBox:
        return box_reported ? kNoHint : kBoxNotBack;
    default:
        return kNoHint;
    }
}
