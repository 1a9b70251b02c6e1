#include "personalplaces.h"

#include <QDir>

namespace {

// An XDG base folder: the variable when it holds an absolute path, otherwise
// its usual place in the home folder.
QString xdg_home(const char *variable, const char *usual_place)
{
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(usual_place);
}

}

QString PersonalPlaces::config_home()
{
    return xdg_home("XDG_CONFIG_HOME", ".config");
}

QString PersonalPlaces::state_home()
{
    return xdg_home("XDG_STATE_HOME", ".local/state");
}

QString PersonalPlaces::cache_home()
{
    return xdg_home("XDG_CACHE_HOME", ".cache");
}
