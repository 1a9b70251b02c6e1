#include "process/failurekind.h"

#include "process/deviceupgrade.h"
#include "process/protocol.h"
#include "utilities/portrefusal.h"

FailureKind::Kind FailureKind::kind_of_transfer(int result, bool port_failed)
{
    if (result == code_of(DeviceUpgrade::Result::kNoPort))
        return kPortNotOpened;
    if (port_failed)
        return kPortLost;
    if (result == code_of(DeviceUpgrade::Result::kBoxTimedOut))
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
        return kPortNotOpened;
    case PortRefusal::kNone:
        break;
    }
    return kNoHint;
}

FailureKind::Kind FailureKind::kind_of_run(UpgradeFlow::Stage stage, int result, bool port_failed, bool box_reported)
{
    switch (stage) {
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kBurnFailed:
        return kind_of_transfer(result, port_failed);
    case UpgradeFlow::kSecondStage:
        if (result == Protocol::BoxStatus::kNoAnswer)
            return kBoxBackSilent;
        return kind_of_transfer(result, port_failed);
    case UpgradeFlow::kWaitingForBox:
        return kBoxNotBack;
    case UpgradeFlow::kFollowingBox:
        return box_reported ? kNoHint : kBoxNotBack;
    default:
        return kNoHint;
    }
}
