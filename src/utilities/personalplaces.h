#ifndef PERSONALPLACES_H
#define PERSONALPLACES_H

#include <QString>

// The folders under which each user's own files go (settings changes, the
// log and records, built packages), each system its own way: on Linux the
// XDG base folders, on Windows the local application data folder for all
// three. The programs add their own folder name below them.
class PersonalPlaces
{
public:
    static QString config_home();
    static QString state_home();
    static QString cache_home();

    // The Windows rule, kept apart from the system so it can be tried with
    // any values: %LOCALAPPDATA% when it holds an absolute Windows path,
    // otherwise AppData\Local in %USERPROFILE% when that holds one; empty
    // when neither does. The result uses '/' between folders, as Qt does.
    static QString windows_local_app_data(const QString &local_app_data, const QString &user_profile);

private:
    static bool is_absolute_windows_path(const QString &path);
};

#endif
