#include "process/failurewording.h"

#include "core/languagetexts.h"
#include "firmware/signingkey.h"
#include "process/protocol.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace {

// The next step for one reason a firmware set is refused. In its text "%1"
// is the refusal's subject and "%2" the model whose signed set to ask for.
struct FirmwareStep
{
    SetVerdict::Code code;
    // A pointer to a member, not a text: the table is fixed, and the language comes from the
    // LanguageTexts object it is applied to.
    QString LanguageTexts::*step;
    QString (*subject)(const SetVerdict &refused);
};

QString no_subject(const SetVerdict &)
{
    return QString();
}

QString signer_of(const SetVerdict &refused)
{
    return SigningKey::short_fingerprint(refused.fingerprint);
}

QString file_of(const SetVerdict &refused)
{
    return refused.file;
}

QString model_of_set(const SetVerdict &refused)
{
    return refused.model;
}

// A code without a row here gets the general text in firmware_next_step(), so a new refusal code
// works without a row but is worded less exactly.
const FirmwareStep kFirmwareSteps[] = {
    {SetVerdict::kUnsigned, &LanguageTexts::op_msg_hint_firmware_unsigned, no_subject},
    {SetVerdict::kUntrusted, &LanguageTexts::op_msg_hint_firmware_untrusted, signer_of},
    {SetVerdict::kAltered, &LanguageTexts::op_msg_hint_firmware_altered, file_of},
    {SetVerdict::kModelMismatch, &LanguageTexts::op_msg_hint_firmware_model_mismatch, model_of_set},
};

}

FailureWording::Facts FailureWording::facts_of(const UpgradeFlow &flow)
{
    Facts facts;
    facts.stage = flow.failed_stage();
    facts.result = flow.failure_answer();
    facts.cause = flow.link_error();
    facts.box_reported = flow.box_reported_failure();
    facts.port_refused = flow.port_refusal().is_refused();
    facts.kind = facts.port_refused ? FailureKind::kind_of_refusal(flow.port_refusal())
                                    : FailureKind::kind_of_run(facts.stage, facts.result, facts.cause,
                                                               !flow.port_error_text().isEmpty(), facts.box_reported);
    facts.refused = flow.firmware_verdict();
    facts.box_model = flow.reported_box_model();
    facts.mismatch = flow.unit_mismatch();
    return facts;
}

QString FailureWording::headline(const LanguageTexts &texts, UpgradeFlow::Stage stage, StepAnswer result,
                                 bool box_reported, bool port_refused)
{
    if (port_refused)
        return texts.op_msg_fail_head_port;
    switch (stage) {
    case UpgradeFlow::kPreparing:
        return texts.op_msg_fail_head_preparing;
    case UpgradeFlow::kFirmware:
        return texts.op_msg_fail_head_firmware;
    case UpgradeFlow::kSecondStage:
        // After the special first stage the box must come back, and answer, before the second.
        if (result == EngineResult::kNoPort)
            return texts.op_msg_fail_head_box_not_back;
        if (result == StepAnswer::box_status(Protocol::BoxStatus::kNoAnswer))
            return texts.op_msg_fail_head_box_back_silent;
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
    case FailureKind::kBoxBackSilent:
        return texts.op_msg_hint_box_back_silent;
    // Neither kind has a step of its own here, so both get the general advice to retry; the
    // FailureKind functions that judge a run, a transfer or a refusal never return kNoBoxAnswered.
    case FailureKind::kNoHint:
    case FailureKind::kNoBoxAnswered:
        break;
    }
    return texts.op_msg_hint_retry;
}

// A refusal without a step of its own still says which model's set to ask for.
QString FailureWording::firmware_next_step(const LanguageTexts &texts, const SetVerdict &refused,
                                           const QString &box_model)
{
    // The model stored in the verdict wins, then the one the box reported, and last the refused
    // set's own. With the verdict's box_model empty and box_model "A", "%2" becomes "A" even if
    // the set is for "B". If all three are empty, "%2" is replaced by nothing.
    QString model = refused.box_model.isEmpty() ? box_model : refused.box_model;
    if (model.isEmpty())
        model = refused.model;
    for (const FirmwareStep &row : kFirmwareSteps) {
        // The text is copied into a new QString first, because replace() changes the string it is
        // called on and the loaded texts must keep their placeholders.
        if (row.code == refused.code)
            return QString(texts.*row.step).replace(QLatin1String("%1"), row.subject(refused))
                .replace(QLatin1String("%2"), model);
    }
    // Only "%2" is filled in, so this text must not use "%1".
    return QString(texts.op_msg_hint_firmware_other).replace(QLatin1String("%2"), model);
}

QString FailureWording::hints_for_help(const LanguageTexts &texts, const QString &model)
{
    // Built from the same texts a real failure shows, so the help follows the loaded language. A
    // held and a forbidden port share one headline, hence both of their hints stand under it.
    const QList<QPair<QString, QString>> pairs = {
        {texts.op_msg_fail_head_port, texts.op_msg_hint_port_held + QLatin1Char(' ') + texts.op_msg_hint_port_forbidden},
        {texts.op_msg_fail_head_burning, texts.op_msg_hint_box_silent + QLatin1Char(' ') + texts.op_msg_hint_port_lost},
        {texts.op_msg_fail_head_box_not_back, texts.op_msg_hint_box_not_back},
        {texts.op_msg_fail_head_box_back_silent, texts.op_msg_hint_box_back_silent},
        {texts.op_msg_fail_head_box_reported, texts.op_msg_hint_retry},
        {texts.op_msg_fail_head_firmware, QString(texts.op_msg_hint_firmware_other).replace(QLatin1String("%2"), model)},
    };
    QStringList paragraphs;
    for (const auto &pair : pairs)
        paragraphs << QStringLiteral("  • ") + pair.first + QStringLiteral(": ") + pair.second;
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString FailureWording::unit_words(const LanguageTexts &texts, const UnitMismatch &mismatch)
{
    if (!mismatch.is_known())
        return QString();
    // An empty reported version means the unit gave none, which has its own wording. With reported
    // "1.2" and packed empty, the differing text is used, "%2" becomes "1.2" and "%3" becomes "-".
    const QString words = mismatch.reported.isEmpty() ? texts.op_msg_fail_unit_silent : texts.op_msg_fail_unit_differs;
    const QString packed = mismatch.packed.isEmpty() ? QStringLiteral("-") : mismatch.packed;
    return QString(words)
        .replace(QLatin1String("%1"), UnitMismatch::unit_name(mismatch.unit))
        .replace(QLatin1String("%2"), mismatch.reported)
        .replace(QLatin1String("%3"), packed);
}

QString FailureWording::headline(const LanguageTexts &texts, const Facts &facts)
{
    return headline(texts, facts.stage, facts.result, facts.box_reported, facts.port_refused);
}

QString FailureWording::next_step(const LanguageTexts &texts, const Facts &facts)
{
    // Going by kind would lose the reason here: kind_of_run() gives this stage kNoHint, which is
    // worded only as a retry.
    if (facts.stage == UpgradeFlow::kFirmware)
        return firmware_next_step(texts, facts.refused, facts.box_model);
    return next_step(texts, facts.kind);
}
