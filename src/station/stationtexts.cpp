/*
 * Holds one table from key to text, filled with English and then overlaid with the settings file's
 * texts for a language. Worker stages and failure hints are first translated into keys of the same
 * table, so they follow the chosen language too. What has no key is shown as it came, so the
 * operator still gets some words.
 */
#include "stationtexts.h"

#include "process/failurehelp.h"
#include "utilities/configs.h"

namespace {

struct BuiltIn
{
    const char *key;
    const char *english;
};

// The one list of keys: the constructor, load_language() and keys() all walk it, so a text added
// here takes part in all three. A key missing here is never read from the settings file.
const BuiltIn kBuiltIns[] = {
    {"station_mode", "Station"},
    {"station_single_box", "Single case"},
    {"station_start", "Start"},
    {"station_retry", "Retry"},
    {"station_waiting", "Waiting for a charging case"},
    {"station_ready", "Ready: press Start"},
    {"station_held", "Ready: records cannot be written"},
    {"station_pass", "PASS"},
    {"station_fail", "FAIL"},
    {"station_serial", "Serial: %1"},
    {"station_model", "Model: %1"},
    {"station_versions", "Version: %1 → %2"},
    {"station_seconds", "%1 s"},
    {"station_code", "Code %1 at %2"},
    {"station_passed", "Passed: %1"},
    {"station_failed", "Failed: %1"},
    {"station_running", "Running: %1"},
    {"station_yield", "First-pass yield today: %1"},
    {"station_present", "%1 of %2 charging cases present"},
    {"station_records", "Records: %1"},
    {"station_records_failed", "Records cannot be written, no new case is started: %1"},
    {"station_close_running", "%1 charging case(s) are being upgraded. Closing now stops them: those cases are not upgraded and must be upgraded again."},
    {"station_stage_preparing", "Preparing"},
    {"station_stage_burning", "Sending the package"},
    {"station_stage_second_stage", "Sending the second package"},
    {"station_stage_waiting_for_box", "Waiting for the case to restart"},
    {"station_stage_following_box", "The case is upgrading"},
    {"station_stage_verifying", "Checking the versions"},
    {"station_hint_no_box", "Check the cable (a data cable, not a charging one) and that the case is switched on."},
    {"station_hint_box_silent", "The case stopped answering: check the cable and that the case is switched on, then retry."},
    {"station_hint_port_lost", "The case's port went away: check the cable and any USB hub, plug the case in again and retry."},
    {"station_hint_port_not_opened", "The case's port could not be opened: check that the case is still plugged in."},
    {"station_hint_box_not_back", "The case may still be upgrading its units: leave it connected and powered, wait a few minutes and retry."},
    {"station_hint_port_forbidden", "This user may not open the port: join the dialout group or add the udev rule, then log in again."},
    {"station_hint_port_held", "Another program has the port open: close it, then retry."},
};

// Several kinds may share one hint, as a box that fell silent and one that came back silent do.
// The switch has no default, so a compiler can warn when a new kind is left out.
const char *hint_key(FailureHelp::Kind kind)
{
    switch (kind) {
    case FailureHelp::kNoBoxAnswered: return "station_hint_no_box";
    case FailureHelp::kBoxSilent:
    case FailureHelp::kBoxBackSilent: return "station_hint_box_silent";
    case FailureHelp::kPortLost: return "station_hint_port_lost";
    case FailureHelp::kPortNotOpened: return "station_hint_port_not_opened";
    case FailureHelp::kBoxNotBack: return "station_hint_box_not_back";
    case FailureHelp::kPortForbidden: return "station_hint_port_forbidden";
    case FailureHelp::kPortHeld: return "station_hint_port_held";
    case FailureHelp::kNoHint: break;
    }
    return nullptr;
}

}

StationTexts::StationTexts()
{
    // The texts are UTF-8, not Latin-1: the arrow in "station_versions" would otherwise be
    // garbled.
    for (const BuiltIn &built_in : kBuiltIns)
        texts.insert(QLatin1String(built_in.key), QString::fromUtf8(built_in.english));
}

void StationTexts::load_language(int index)
{
    *this = StationTexts();
    // The table was just reset to English, so a key this language lacks does not keep the text of
    // the language loaded before.
    Configs *configs = Configs::get_instance();
    const QString group = QStringLiteral("language_%1").arg(index);
    for (const BuiltIn &built_in : kBuiltIns) {
        const QString text = configs->get_raw_data(group, QLatin1String(built_in.key)).toString();
        // An empty entry counts as a missing one and leaves the English text in place.
        if (!text.isEmpty())
            texts.insert(QLatin1String(built_in.key), text);
    }
}

QString StationTexts::text(const QString &key) const
{
    // An unknown key gives a null text, without a warning.
    return texts.value(key);
}

QStringList StationTexts::keys()
{
    QStringList all;
    for (const BuiltIn &built_in : kBuiltIns)
        all << QLatin1String(built_in.key);
    return all;
}

QString StationTexts::stage_text(const QString &stage) const
{
    // The worker's names use hyphens and the keys underscores: "following-box" looks up
    // "station_stage_following_box". The replacement works on a copy, so an unknown stage is
    // returned with its hyphens.
    const QString key = QStringLiteral("station_stage_") + QString(stage).replace(QLatin1Char('-'), QLatin1Char('_'));
    return texts.value(key, stage);
}

QString StationTexts::hint_text(const QString &english_hint) const
{
    // The English hint serves only to find its kind; a hint of no known kind is passed on
    // untranslated.
    const char *key = hint_key(FailureHelp::kind_of_hint(english_hint));
    return key ? texts.value(QLatin1String(key)) : english_hint;
}
