#ifndef INSTALLATIONFOLDER_H
#define INSTALLATIONFOLDER_H

#include <QString>
#include <QStringList>
#include <functional>

// Where the programs find their installation data and where they write.
//
// The installation folder holds ini/K7Q2A_upgrader.ini, internal_upg/ and
// internal_special_upg/. It is the folder named with --installation DIR or
// the K7Q2_INSTALLATION environment variable when one is named, else the
// executable's own folder when that holds the settings file (the staged
// folder), else ../share/k7q2-upgrader beside the executable (an installed
// copy). The working directory is never searched: a folder that happens to
// hold a settings file must not change what a run does. When nothing is
// found, the executable's folder stands, and failures name it. Every
// relative path of the tool ("./ini/...", "./internal_upg/...", the log) is
// taken from that folder.
//
// A folder the programs may write keeps the log, settings changes and built
// packages where they always were. An installed copy (found under share/, or
// any folder the user may not write) is never written: settings changes go
// to $XDG_CONFIG_HOME/k7q2-upgrader/, the log to $XDG_STATE_HOME/k7q2-upgrader/
// and built packages to $XDG_CACHE_HOME/k7q2-upgrader/<model>/.
// On Windows all three go under %LOCALAPPDATA%\k7q2-upgrader\ (PersonalPlaces),
// and the installed copy is the folder of the .exe.
//
// Nothing here writes a log message, so the log sink may ask it for places.
class InstallationFolder
{
public:
    enum class Found { kNamed, kExecutableFolder, kSharedData, kNowhere };

    // What the programs write, each told about at most once when it has no place.
    enum class Writing { kLog, kSettings, kPackage };

    static Found found();

    // The lookup itself, apart from the system, so that it can be tried with
    // any folders (Windows ones among them): `programs_folder` as Qt names it
    // ('/' between folders), `data_from_programs` the installed data's path
    // relative to it, `holds_settings` whether a settings file lies at a path.
    // A named folder is taken as it is.
    struct Lookup {
        Found found;
        QString folder;
    };
    static Lookup look_up(const QString &named, const QString &programs_folder, const QString &data_from_programs,
                          const std::function<bool(const QString &)> &holds_settings);
    // Names the installation folder (--installation DIR), for this process
    // and the processes it starts; empty: none named.
    static void name_folder(const QString &folder);
    // "." when the folder is the working directory (the paths stay relative,
    // as they always were), otherwise the folder's absolute path.
    static QString path();
    static QString file_path(const QString &relative);
    // The settings file, absolute.
    static QString settings_file();
    // Every place the settings file is looked for, absolute, in the order
    // they are tried: what a missing settings file is reported with.
    static QStringList settings_places();

    // Whether the programs may write into this folder: never inside an
    // installed copy under share/, elsewhere when the user may write it.
    static bool may_write_in(const QString &folder);

    // Where the log goes, in the order to try.
    static QStringList log_files();
    // Where settings changes go when the settings file may not be written.
    static QString personal_settings_file();
    // The system's folder of the tool's settings and trusted keys, which
    // its administrator keeps: /etc/k7q2-upgrader, or the folder named by
    // the K7Q2_SYSTEM_FOLDER environment variable (tests name a private
    // one); empty where the system has none (Windows).
    static QString system_folder();
    // The system's settings file in it, read for [security] only.
    static QString system_settings_file();
    // Where a package planned at `planned` by the upgrade configuration in
    // `config_folder` is written: as planned when the configuration's folder
    // may be written, otherwise in the per-user cache folder named after the
    // configuration's folder (the model's), made when needed. When neither
    // can be written, says so and returns `planned`, so that the build fails.
    static QString package_file(const QString &planned, const QString &config_folder);

    // Tells the user once per kind of writing, on standard error, that none
    // of `places` can be written.
    // Once per kind of writing: names the places and, where the system gave
    // one, its reason ("No space left on device").
    static void report_unwritable(Writing writing, const QStringList &places, const QString &reason = QString());

    static QString config_home();
    static QString state_home();
    static QString cache_home();

    static const char *const kSettingsRelative;
    static const char *const kEnvironmentVariable;
    static const char *const kSystemFolderVariable;
    static const char *const kLogName;
};

#endif
