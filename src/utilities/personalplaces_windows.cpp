#include "personalplaces.h"

#include <QDir>

namespace {

// Settings, log, records and packages all belong to this computer's user and
// are not carried along to other computers.
QString local_app_data()
{
    const QString found = PersonalPlaces::windows_local_app_data(qEnvironmentVariable("LOCALAPPDATA"),
                                                                 qEnvironmentVariable("USERPROFILE"));
    return found.isEmpty() ? QDir::homePath() + QStringLiteral("/AppData/Local") : found;
}

}

QString PersonalPlaces::config_home()
{
    return local_app_data();
}

QString PersonalPlaces::state_home()
{
    return local_app_data();
}

QString PersonalPlaces::cache_home()
{
    return local_app_data();
}
