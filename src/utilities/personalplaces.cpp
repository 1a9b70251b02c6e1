#include "personalplaces.h"

#include <QRegularExpression>

namespace {

// '/' between folders and none at the end, the same on every system (Qt's
// own conversions touch backslashes only on Windows, and its cleaning merges
// a share's leading "//" elsewhere).
QString with_forward_slashes(const QString &windows_path)
{
    QString path = windows_path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.size() > 3 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

}

QString PersonalPlaces::windows_local_app_data(const QString &local_app_data, const QString &user_profile)
{
    if (is_absolute_windows_path(local_app_data))
        return with_forward_slashes(local_app_data);
    if (is_absolute_windows_path(user_profile))
        return with_forward_slashes(user_profile) + QStringLiteral("/AppData/Local");
    return QString();
}

// A drive and a separator ("C:\", "d:/"), or a network share ("\\server\share").
bool PersonalPlaces::is_absolute_windows_path(const QString &path)
{
    static const QRegularExpression absolute(QStringLiteral("^(?:[A-Za-z]:[\\\\/]|\\\\\\\\[^\\\\/]+[\\\\/][^\\\\/]+)"));
    return absolute.match(path).hasMatch();
}
