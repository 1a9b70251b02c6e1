/*
 * Turns the JSON record of a failed attempt into three display texts. The stage field selects one
 * of three paths: a refused port, a worker failure or unknown stage name, and a known stage whose
 * code, cause and port error FailureKind sorts into a next step. Each path fills all three fields.
 */
#include "window/stationwording.h"

#include "core/languagetexts.h"
#include "process/boxoutcome.h"
#include "process/boxworker.h"
#include "process/failurekind.h"
#include "process/failurewording.h"
#include "process/stagenames.h"
#include "station/stationtexts.h"

namespace {

// Any code but these two, an empty one included, gives kNoHint, so the caller still gets a kind to
// word.
FailureKind::Kind refusal_kind(const QString &code)
{
    if (code == QLatin1String("held"))
        return FailureKind::kPortHeld;
    if (code == QLatin1String("forbidden"))
        return FailureKind::kPortForbidden;
    return FailureKind::kNoHint;
}

}

StationWording StationWording::of(const QJsonObject &outcome, const LanguageTexts &panel_texts,
                                  const StationTexts &texts)
{
    const QString stage_name = outcome.value(QStringLiteral("stage")).toString();
    const QJsonValue code = outcome.value(QStringLiteral("code"));
    StationWording words;
    words.stage = texts.stage_text(stage_name);
    if (stage_name == QLatin1String("port")) {
        words.reason = FailureWording::headline(panel_texts, UpgradeFlow::kPreparing, StepAnswer(), false, true);
        // On this path the code is a word such as "held"; further down it is read as a number,
        // where toInt() gives 0 for anything that is not a whole number.
        words.next_step = FailureWording::next_step(panel_texts, refusal_kind(code.toString()));
        return words;
    }
    UpgradeFlow::Stage stage = UpgradeFlow::kFailed;
    // `stage` is used further down only once stage_of() has accepted the name; the worker's own
    // stage never gets that far.
    if (stage_name == QLatin1String(BoxWorker::kWorkerStage) || !StageNames::stage_of(stage_name, &stage)) {
        words.reason = texts.text(QStringLiteral("station_fail_worker"));
        words.next_step = FailureWording::next_step(panel_texts, FailureKind::kNoHint);
        return words;
    }
    // A missing field reads as an empty string, so it counts as no port failure.
    const bool port_failed = !outcome.value(QStringLiteral("port_error")).toString().isEmpty();
    const LinkError cause = link_error_of(outcome.value(QStringLiteral("cause")).toString());
    // The record carries a hint for every following failure but the box's own
    // failure code, which has none: its code is the box's, not the engine's.
    const bool box_reported = stage == UpgradeFlow::kFollowingBox && !outcome.contains(QStringLiteral("hint"));
    const StepAnswer result = StageNames::answer_of(stage, code.toInt(), box_reported);
    words.reason = FailureWording::headline(panel_texts, stage, result, box_reported, false);
    words.next_step = FailureWording::next_step(
        panel_texts, FailureKind::kind_of_run(stage, result, cause, port_failed, box_reported));
    return words;
}
