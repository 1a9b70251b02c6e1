/*
 * Works out the installation folder afresh on each call and derives from it where settings, log
 * and packages are read and written. look_up() chooses between the folder named in the
 * environment, the executable's folder and the shared data folder; found() feeds it the real
 * system, and path() turns the answer into a folder for the other methods. Nothing is cached, so
 * name_folder() should run before paths are asked for: answers given earlier may point elsewhere.
 * may_write_in() then decides between that folder and the per-user places.
 */
#include "installationfolder.h"

#include "folderaccess.h"
#include "personalplaces.h"
#include "terminaltext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

// The "ini/" part applies inside an installation folder; the personal and system settings files
// keep the file name alone.
const char *const InstallationFolder::kSettingsRelative = "ini/K7Q2A_upgrader.ini";
const char *const InstallationFolder::kLogName = "debuglog.log";
const char *const InstallationFolder::kEnvironmentVariable = "K7Q2_INSTALLATION";
const char *const InstallationFolder::kSystemFolderVariable = "K7Q2_SYSTEM_FOLDER";

namespace {

// The installed data seen from the installed programs' folder; the build
// derives it from the install layout (normally ../share/k7q2-upgrader).
const char kDataFromPrograms[] = K7_DATA_FROM_PROGRAMS;
const char kPersonalFolder[] = "/k7q2-upgrader";

// A drive's root ("E:/") already ends with its separator.
QString settings_in(const QString &folder)
{
    // "E:/" gives "E:/ini/K7Q2A_upgrader.ini", and "/opt/k7" gives
    // "/opt/k7/ini/K7Q2A_upgrader.ini".
    const QString separator = folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return folder + separator + QLatin1String(InstallationFolder::kSettingsRelative);
}

bool is_file(const QString &path)
{
    return QFileInfo(path).isFile();
}

QString programs_folder()
{
    // Asking without an application object only produces a warning, and this
    // class must never produce log messages.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString shared_data_folder(const QString &programs, const QString &data_from_programs)
{
    // "/usr/bin" with "../share/k7q2-upgrader" becomes "/usr/share/k7q2-upgrader". The path is
    // cleaned as text, so the folder need not exist.
    return QDir::cleanPath(programs + QLatin1Char('/') + data_from_programs);
}

// Needs a known programs folder: path() and settings_places() come here after ruling out an empty
// one.
QString shared_data_folder()
{
    return shared_data_folder(programs_folder(), QLatin1String(kDataFromPrograms));
}

QString named_folder()
{
    return qEnvironmentVariable(InstallationFolder::kEnvironmentVariable);
}

// Follows symbolic links, so that two names of one folder compare equal. A folder that does not
// exist has no canonical path and keeps its absolute one.
QString resolved(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool is_inside(const QString &folder, const QString &outer)
{
    // The added separators keep "/opt/k7-old" from counting as inside "/opt/k7", and let a folder
    // count as inside itself.
    return (resolved(folder) + QLatin1Char('/')).startsWith(resolved(outer) + QLatin1Char('/'));
}

}

InstallationFolder::Lookup InstallationFolder::look_up(const QString &named, const QString &programs_folder,
                                                      const QString &data_from_programs,
                                                      const std::function<bool(const QString &)> &holds_settings)
{
    // A named folder wins without a look at its settings file, so a mistyped name shows up as a
    // failure there instead of silently falling back to another folder.
    if (!named.isEmpty())
        return {Found::kNamed, named};
    if (programs_folder.isEmpty())
        return {Found::kNowhere, QString()};
    if (holds_settings(settings_in(programs_folder)))
        return {Found::kExecutableFolder, programs_folder};
    const QString shared = shared_data_folder(programs_folder, data_from_programs);
    if (holds_settings(settings_in(shared)))
        return {Found::kSharedData, shared};
    // Carries the executable's folder although nothing was found, so that a failure has a place to
    // name.
    return {Found::kNowhere, programs_folder};
}

InstallationFolder::Found InstallationFolder::found()
{
    return look_up(named_folder(), programs_folder(), QLatin1String(kDataFromPrograms), is_file).found;
}

// The path is made absolute first, because a child process started in another directory would
// resolve a relative one differently.
void InstallationFolder::name_folder(const QString &folder)
{
    // Through the environment, so that a station's workers use it too.
    if (folder.isEmpty())
        qunsetenv(kEnvironmentVariable);
    else
        qputenv(kEnvironmentVariable, QFile::encodeName(QFileInfo(folder).absoluteFilePath()));
}

QString InstallationFolder::path()
{
    switch (found()) {
    case Found::kNamed:
        // Both sides are resolved, so a link to the working directory also gives ".", while any
        // other named folder keeps the name it was given, links included.
        return resolved(named_folder()) == resolved(QDir::currentPath()) ? QStringLiteral(".")
                                                                         : QFileInfo(named_folder()).absoluteFilePath();
    case Found::kSharedData:
        return shared_data_folder();
    case Found::kExecutableFolder:
    // Both cases share the fallback below: the executable's folder, or "." while there is no
    // application object to ask.
    case Found::kNowhere:
        break;
    }
    return programs_folder().isEmpty() ? QStringLiteral(".") : programs_folder();
}

QString InstallationFolder::file_path(const QString &relative)
{
    return path() + QLatin1Char('/') + relative;
}

QString InstallationFolder::settings_file()
{
    return QDir(path()).absoluteFilePath(QLatin1String(kSettingsRelative));
}

// Must list the same places in the same order as look_up() tries them, or the report of a missing
// file would mislead.
QStringList InstallationFolder::settings_places()
{
    const QString relative = QLatin1Char('/') + QLatin1String(kSettingsRelative);
    if (found() == Found::kNamed)
        return {QFileInfo(named_folder()).absoluteFilePath() + relative};
    if (programs_folder().isEmpty())
        return {QDir::currentPath() + relative};
    return {programs_folder() + relative, shared_data_folder() + relative};
}

bool InstallationFolder::may_write_in(const QString &folder)
{
    // Comes before the access test because an administrator could pass that one, and the shared
    // copy must stay unwritten even then. A named folder is not caught here, wherever it lies.
    if (found() == Found::kSharedData && is_inside(folder, path()))
        return false;
    return FolderAccess::may_create_files_in(folder);
}

QStringList InstallationFolder::log_files()
{
    QStringList files;
    if (may_write_in(path()))
        files << file_path(QLatin1String(kLogName));
    // The personal log is listed even when the first place is writable, as the one to fall back
    // on.
    files << state_home() + QLatin1String(kPersonalFolder) + QLatin1Char('/') + QLatin1String(kLogName);
    return files;
}

QString InstallationFolder::personal_settings_file()
{
    return config_home() + QLatin1String(kPersonalFolder) + QLatin1Char('/')
           + QFileInfo(QLatin1String(kSettingsRelative)).fileName();
}

QString InstallationFolder::package_file(const QString &planned, const QString &config_folder)
{
    if (may_write_in(config_folder))
        return planned;
    const QString folder =
        cache_home() + QLatin1String(kPersonalFolder) + QLatin1Char('/') + QFileInfo(config_folder).fileName();
    // mkpath() also succeeds for a folder that already exists, which says nothing about writing in
    // it, hence the second test. For a configuration folder ".../M1" and a planned ".../M1/a.bin"
    // the result ends in "/k7q2-upgrader/M1/a.bin".
    if (QDir().mkpath(folder) && may_write_in(folder))
        return folder + QLatin1Char('/') + QFileInfo(planned).fileName();
    report_unwritable(Writing::kPackage, {QFileInfo(planned).absolutePath(), folder});
    return planned;
}

void InstallationFolder::report_unwritable(Writing writing, const QStringList &places, const QString &reason)
{
    // Indexed by Writing, as are the texts below: a new kind needs an entry in both, in the enum's
    // order. The exchange lets one thread through per kind, and later calls stay silent even with
    // other places or another reason.
    static std::atomic<bool> told[3] = {false, false, false};
    if (told[int(writing)].exchange(true))
        return;
    static const char *const consequences[] = {
        "cannot write the log to %1; messages are not kept",
        "cannot save settings changes to %1; they are lost when the program ends",
        "cannot write the upgrade package to %1",
    };
    const QString program =
        QCoreApplication::instance() ? QCoreApplication::applicationName() : QStringLiteral("k7q2-upgrader");
    // Places and reason go in through a single arg() call, so a "%1" within a path is not taken
    // for a placeholder. Two places and a reason read "/a/debuglog.log or /b/debuglog.log (No
    // space left on device)".
    const QString line = program + QLatin1String(": ")
                         + QString::fromLatin1(consequences[int(writing)])
                               .arg(places.join(QLatin1String(" or "))
                                    + (reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
    TerminalText::write(stderr, line + QLatin1Char('\n'));
}

QString InstallationFolder::config_home()
{
    return PersonalPlaces::config_home();
}

QString InstallationFolder::state_home()
{
    return PersonalPlaces::state_home();
}

QString InstallationFolder::cache_home()
{
    return PersonalPlaces::cache_home();
}

QString InstallationFolder::system_folder()
{
    // The variable is honoured on every system, so Windows has a system folder too when one is
    // named.
    const QString named = qEnvironmentVariable(kSystemFolderVariable);
    if (!named.isEmpty())
        return named;
#ifdef Q_OS_WIN
    return QString();
#else
    return QStringLiteral("/etc/k7q2-upgrader");
#endif
}

QString InstallationFolder::system_settings_file()
{
    const QString folder = system_folder();
    // Without the test, an empty folder would turn into a path at the root of the file system.
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + QFileInfo(QLatin1String(kSettingsRelative)).fileName();
}
