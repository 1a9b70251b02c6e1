/*
 * Reads the station's set-up from the shared Configs and merges it with the program's arguments.
 * Values that are missing or cannot be used fall back to defaults, so the caller gets a slot limit
 * of at least 1 and an expected count within it.
 */
#include "stationsettings.h"

#include "utilities/configs.h"
#include "utilities/installationfolder.h"
#include "utilities/portoptions.h"

#include <QtGlobal>

namespace {

const QString kGroup = QStringLiteral("station");

bool is_on(const QVariant &value)
{
    // A missing key gives an empty text and so counts as off, as does any word but these three.
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes");
}

}

StationSettings StationSettings::load(const QStringList &arguments)
{
    Configs *configs = Configs::get_instance();
    StationSettings settings;
    settings.locked = is_on(configs->get_raw_data(kGroup, QStringLiteral("locked")));
    settings.start = settings.locked || is_on(configs->get_raw_data(kGroup, QStringLiteral("start")))
                     || arguments.contains(QStringLiteral("--station"));
    settings.start_on_button = is_on(configs->get_raw_data(kGroup, QStringLiteral("start_on_button")));
    // toInt() gives 0 for a missing or unreadable number, which the next line turns into the
    // default, as it does a negative one.
    const int slots_set = configs->get_raw_data(kGroup, QStringLiteral("slots")).toInt();
    settings.slot_limit = slots_set > 0 ? slots_set : kDefaultSlots;
    // Needs slot_limit settled first: with slots=8, expected=12 becomes 8 and expected=-1 becomes
    // 0.
    settings.expected = qBound(0, configs->get_raw_data(kGroup, QStringLiteral("expected")).toInt(), settings.slot_limit);
    settings.named_ports = PortOptions::named_ports(arguments);
    for (const QString &port : configs->get_raw_data(kGroup, QStringLiteral("ports")).toStringList()) {
        // Names are compared trimmed, so "A, B,A" gives A and B once each, and a port already
        // named by an argument keeps its earlier place.
        if (!port.trimmed().isEmpty() && !settings.named_ports.contains(port.trimmed()))
            settings.named_ports << port.trimmed();
    }
    settings.records_folder = configs->get_raw_data(kGroup, QStringLiteral("records")).toString().trimmed();
    if (settings.records_folder.isEmpty())
        settings.records_folder = default_records_folder();
    settings.records_database =
        configs->get_raw_data(QStringLiteral("records"), QStringLiteral("database")).toString().trimmed();
    return settings;
}

QString StationSettings::default_records_folder()
{
    return InstallationFolder::state_home() + QStringLiteral("/k7q2-upgrader/records");
}
