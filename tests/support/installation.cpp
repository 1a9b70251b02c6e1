#include "installation.h"

#include "firmware/firmwaremanifest.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"
#include "utilities/utf8text.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

// What the build staged, without what runs in the staged folder wrote there
// since (a package and its companions, the packing lock), so that a test
// starts from the same folder after ./run.sh as after a build.
bool copy_tree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(from).relativeFilePath(source);
        const QString name = QFileInfo(source).fileName();
        const bool signature = name == QLatin1String(FirmwareManifest::kManifestName)
                               || name == QLatin1String(FirmwareManifest::kSignatureName);
        if (!signature && !FirmwareManifest::belongs_to_set(relative))
            continue;
        const QString target = to + QLatin1Char('/') + relative;
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

}

Installation::Installation(const QString &dist_dir, const QString &folder_name)
    : root(folder_name.isEmpty() ? folder.path() : folder.filePath(folder_name)), previous_dir(QDir::currentPath())
{
    if (!folder.isValid())
        return;
    valid = true;
    // The folders only: the programs and an earlier log stay where they are.
    const QStringList parts = QDir(dist_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &part : parts) {
        valid = valid && copy_tree(dist_dir + QLatin1Char('/') + part, file_path(part));
    }
    valid = valid && QDir::setCurrent(root);
    // Named, as an operator names a folder that is not the programs' own;
    // the programs the tests start inherit it.
    InstallationFolder::name_folder(root);
    // The system's folder too is a private one, empty until a test fills it,
    // so that the machine's own never counts.
    qputenv(InstallationFolder::kSystemFolderVariable, QFile::encodeName(system_folder()));
    reload_settings();
}

Installation::~Installation()
{
    qunsetenv(InstallationFolder::kSystemFolderVariable);
    InstallationFolder::name_folder(QString());
    QDir::setCurrent(previous_dir);
    Configs::reset_instance();
}

void Installation::set_setting(const QString &group, const QString &key, const QVariant &value)
{
    QSettings settings(settings_path(), QSettings::IniFormat);
    Utf8Text::use_for(settings);
    settings.setValue(group + QLatin1Char('/') + key, value);
}

void Installation::remove_setting(const QString &group, const QString &key)
{
    QSettings settings(settings_path(), QSettings::IniFormat);
    Utf8Text::use_for(settings);
    settings.remove(group + QLatin1Char('/') + key);
}

bool Installation::remove_settings_file()
{
    return QFile::remove(settings_path());
}

bool Installation::remove_folder(const QString &relative)
{
    return QDir(file_path(relative)).removeRecursively();
}

void Installation::reload_settings()
{
    Configs::reset_instance();
}
