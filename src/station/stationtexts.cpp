/*
 * Holds the station's wording: a table of English texts, overlaid by those of the chosen language
 * from the settings file. The constructor fills the map from the table, load_language() replaces
 * what the language group offers, and the lookups then read only the map. Stages and port refusals
 * are turned into keys of the same table.
 */
#include "stationtexts.h"

#include "utilities/configs.h"
#include "utilities/portrefusal.h"
#include "utilities/udevrule.h"

namespace {

// Plain pointers to literals; the QStrings are made from them when a StationTexts is constructed.
struct BuiltIn
{
    const char *key;
    const char *english;
};

// The constructor, load_language() and keys() all walk this table, so a new text needs only a new
// row here, and a key without a row is not read from the settings. A translation must keep the %1
// and %2 of its row, since callers fill them in by number.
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
    {"station_seconds", "%1 s"},
    {"station_code", "Code %1, stage: %2"},
    {"station_passed", "Passed: %1"},
    {"station_failed", "Failed: %1"},
    {"station_retries", "Retries: %1"},
    {"station_beyond", "%1 boxes beyond this station's %2 slots are not upgraded"},
    {"station_fail_worker", "The upgrade program stopped before the end."},
    {"station_running", "Running: %1"},
    {"station_yield", "First-pass yield today: %1"},
    {"station_present", "%1 of %2 charging cases present"},
    {"station_records", "Records: %1"},
    {"station_records_failed", "Records cannot be written, no new case is started: %1"},
    {"station_not_in_database", "%1 records not yet in the database"},
    {"station_database_away", "The records database cannot be reached: the records wait on this station and go to the database when it is back."},
    {"station_database_login", "The records database refuses this station's login (password or rights): the records wait on this station. Tell the plant's IT."},
    {"station_database_refused", "The records database refuses the records (rights or tables): the records wait on this station. Tell the plant's IT."},
    {"station_database_file", "The record files cannot be shipped to the database: they cannot be read, or how far they were shipped cannot be kept."},
    {"station_close_running", "%1 charging case(s) are being upgraded. Closing now stops them: those cases are not upgraded and must be upgraded again."},
    {"station_stage_preparing", "Preparing"},
    {"station_stage_burning", "Sending the package"},
    {"station_stage_second_stage", "Sending the second package"},
    {"station_stage_waiting_for_box", "Waiting for the case to restart"},
    {"station_stage_following_box", "The case is upgrading"},
    {"station_stage_verifying", "Checking the versions"},
    {"station_stage_firmware", "Checking the firmware"},
    {"station_stage_port", "Opening the port"},
    {"station_stage_worker", "The upgrade program"},
    {"station_stage_failed", "The upgrade"},
    {"station_port_held", "Port %1 is held by another program (another upgrade run, the upgrade window or a terminal program): close it or let its run end"},
    {"station_port_forbidden", "This user may not open port %1 (see `%2`)"},
    {"station_port_does_not_open", "Port %1 does not open: %2; it is passed over (unplug it, or list the port in the settings' [app] ban_ports)"},
    {"station_port_banned", "Port %1 is never opened: the settings ban it ([app] ban_ports)"},
};

}

StationTexts::StationTexts()
{
    for (const BuiltIn &built_in : kBuiltIns)
        texts.insert(QLatin1String(built_in.key), QString::fromUtf8(built_in.english));
}

// Starts again from the English texts, so that a key missing in the new language shows English and
// not the language loaded before. Index 2 reads the group "language_2".
void StationTexts::load_language(int index)
{
    *this = StationTexts();
    Configs *configs = Configs::get_instance();
    const QString group = QStringLiteral("language_%1").arg(index);
    for (const BuiltIn &built_in : kBuiltIns) {
        const QString text = configs->get_raw_data(group, QLatin1String(built_in.key)).toString();
        // An empty entry counts as missing: a text can be replaced by the settings but not
        // blanked.
        if (!text.isEmpty())
            texts.insert(QLatin1String(built_in.key), text);
    }
}

QString StationTexts::text(const QString &key) const
{
    // A key that is not in the table gives an empty string.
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
    // Stages are spelled with hyphens and keys with underscores: "following-box" looks up
    // "station_stage_following_box". replace() changes the string it is called on, hence the copy
    // of the stage.
    const QString key = QStringLiteral("station_stage_") + QString(stage).replace(QLatin1Char('-'), QLatin1Char('_'));
    // A stage without a row is shown under its raw name, so a worker may report a new stage before
    // it has a text.
    return texts.value(key, stage);
}

// Gives an empty string when there is no refusal, so the caller can use the result as a test too.
QString StationTexts::refusal_text(const PortRefusal &refusal) const
{
    const QString port = refusal.port();
    switch (refusal.kind()) {
    case PortRefusal::kHeld:
        return text(QStringLiteral("station_port_held")).arg(port);
    case PortRefusal::kForbidden:
        // Both values go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%2" inside the first value would be taken for a marker. The same holds
        // for the system's error text below.
        return text(QStringLiteral("station_port_forbidden")).arg(port, UdevRule::tool_command(port));
    case PortRefusal::kDoesNotOpen:
        return text(QStringLiteral("station_port_does_not_open")).arg(port, refusal.error_text());
    case PortRefusal::kBanned:
        return text(QStringLiteral("station_port_banned")).arg(port);
    // Listed by name and without a default, so that a compiler which checks switches over
    // enumerations can point out a kind added later.
    case PortRefusal::kNone:
        break;
    }
    return QString();
}
