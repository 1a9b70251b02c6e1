#include "process/failurewording.h"

#include "core/languagetexts.h"
#include "process/deviceupgrade.h"
#include "process/protocol.h"

QString FailureWording::headline(const LanguageTexts &texts, UpgradeFlow::Stage stage, int result, bool box_reported,
                                 bool port_refused)
{
    if (port_refused)
        return texts.op_msg_fail_head_port;
    switch (stage) {
    case UpgradeFlow::kPreparing:
        return texts.op_msg_fail_head_preparing;
    case UpgradeFlow::kFirmware:
        return texts.op_msg_fail_head_firmware;
    case UpgradeFlow::kSecondStage:
        // After the special first stage the box must come back before the second.
        if (result == code_of(DeviceUpgrade::Result::kNoPort) || result == Protocol::BoxStatus::kNoAnswer)
            return texts.op_msg_fail_head_box_not_back;
        return texts.op_msg_fail_head_burning;
    case UpgradeFlow::kWaitingForBox:
        return texts.op_msg_fail_head_box_not_back;
    case UpgradeFlow::kFollowingBox:
        return box_reported ? texts.op_msg_fail_head_box_reported : texts.op_msg_fail_head_box_silent;
    case UpgradeFlow::kVerifying:
        return texts.op_msg_fail_head_versions;
    case UpgradeFlow::kBurning:
    case UpgradeFlow::kBurnFailed:
    case UpgradeFlow::kSucceeded:
    case UpgradeFlow::kFailed:
        break;
    }
    return texts.op_msg_fail_head_burning;
}

QString FailureWording::next_step(const LanguageTexts &texts, FailureKind::Kind kind)
{
    switch (kind) {
    case FailureKind::kBoxSilent:
        return texts.op_msg_hint_box_silent;
    case FailureKind::kPortLost:
        return texts.op_msg_hint_port_lost;
    case FailureKind::kPortNotOpened:
        return texts.op_msg_hint_port_not_opened;
    case FailureKind::kBoxNotBack:
        return texts.op_msg_hint_box_not_back;
    case FailureKind::kPortForbidden:
        return texts.op_msg_hint_port_forbidden;
    case FailureKind::kPortHeld:
        return texts.op_msg_hint_port_held;
    case FailureKind::kNoHint:
    case FailureKind::kNoBoxAnswered:
        break;
    }
    return texts.op_msg_hint_retry;
}

QString FailureWording::headline(const LanguageTexts &texts, const UpgradeFlow &flow)
{
    return headline(texts, flow.failed_stage(), flow.failure_code(), flow.box_reported_failure(),
                    flow.port_refusal().is_refused());
}

QString FailureWording::next_step(const LanguageTexts &texts, const UpgradeFlow &flow)
{
    if (flow.port_refusal().is_refused())
        return next_step(texts, FailureKind::kind_of_refusal(flow.port_refusal()));
    const bool port_failed = !flow.port_error_text().isEmpty();
    return next_step(texts, FailureKind::kind_of_run(flow.failed_stage(), flow.failure_code(), port_failed,
                                                     flow.box_reported_failure()));
}
