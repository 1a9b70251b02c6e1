#include "stagenames.h"

#include "process/boxoutcome.h"
#include "process/protocol.h"

QString StageNames::name_of(UpgradeFlow::Stage stage)
{
    switch (stage) {
    case UpgradeFlow::kPreparing: return QStringLiteral("preparing");
    case UpgradeFlow::kFirmware: return QLatin1String(BoxOutcome::kFirmwareStage);
    // Both stages share one name, so the difference is lost in writing: "burning" reads back as
    // kBurning, and kBurnFailed is left out of the list.
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kBurnFailed: return QStringLiteral("burning");
    case UpgradeFlow::kSecondStage: return QStringLiteral("second-stage");
    case UpgradeFlow::kWaitingForBox: return QStringLiteral("waiting-for-box");
    case UpgradeFlow::kFollowingBox: return QStringLiteral("following-box");
    case UpgradeFlow::kVerifying: return QStringLiteral("verifying");
    case UpgradeFlow::kSucceeded: return QLatin1String(BoxOutcome::kSucceededStage);
    case UpgradeFlow::kFailed: return QStringLiteral("failed");
    }
    return QString();
}

bool StageNames::stage_of(const QString &name, UpgradeFlow::Stage *stage)
{
    static const UpgradeFlow::Stage kNamed[] = {
        UpgradeFlow::kPreparing,     UpgradeFlow::kFirmware,     UpgradeFlow::kBurning,
        UpgradeFlow::kSecondStage,   UpgradeFlow::kWaitingForBox, UpgradeFlow::kFollowingBox,
        UpgradeFlow::kVerifying,     UpgradeFlow::kSucceeded,    UpgradeFlow::kFailed,
    };
    for (const UpgradeFlow::Stage named : kNamed) {
        if (name_of(named) == name) {
            *stage = named;
            return true;
        }
    }
    // `*stage` is left untouched when no name matches.
    return false;
}

StepAnswer StageNames::answer_of(UpgradeFlow::Stage stage, int code, bool box_reported)
{
    switch (stage) {
    case UpgradeFlow::kPreparing:
        return code == 0 ? StepAnswer() : StepAnswer(ProcessTypeSetting(code));
    case UpgradeFlow::kSecondStage:
        if (code == Protocol::BoxStatus::kNoAnswer)
            return StepAnswer::box_status(code);
        return code > 0 ? StepAnswer(ProcessTypeSetting(code)) : StepAnswer(EngineResult(code));
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kBurnFailed:
    case UpgradeFlow::kWaitingForBox:
        return EngineResult(code);
    case UpgradeFlow::kFollowingBox:
        return box_reported ? StepAnswer::box_status(code) : StepAnswer(FollowResult(code));
    case UpgradeFlow::kVerifying:
        return UnitChecks::CheckResult(code);
    case UpgradeFlow::kFirmware:
    case UpgradeFlow::kSucceeded:
    case UpgradeFlow::kFailed:
        break;
    }
    return StepAnswer();
}
