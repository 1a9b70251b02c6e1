/*
 * Copies three staged folders into a temporary directory, makes that the working directory and
 * drops the shared settings object. The destructor undoes the switch before the directory member
 * deletes itself.
 */
#include "installationfolder.h"

#include "utilities/configs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

const char *const kCopiedFolders[] = {"ini", "internal_upg", "internal_special_upg"};

bool copy_tree(const QString &from, const QString &to)
{
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // The rest keeps its leading slash: from "/d/ini", the file "/d/ini/a/b.ini" leaves
        // "/a/b.ini" to append.
        const QString target = to + source.mid(from.size());
        // QFile::copy neither creates parent folders nor overwrites, hence the mkpath first.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

}

InstallationFolder::InstallationFolder(const QString &staged_dist_dir) : previous_working_dir(QDir::currentPath())
{
    if (!dir.isValid())
        return;
    for (const char *folder : kCopiedFolders) {
        const QString source = QDir(staged_dist_dir).filePath(QLatin1String(folder));
        // Returning here leaves valid false and the working directory untouched.
        if (!QFileInfo(source).isDir() || !copy_tree(source, dir.filePath(QLatin1String(folder))))
            return;
    }
    valid = QDir::setCurrent(dir.path());
    // Only after the directory change, so that settings reopened by relative path come from the
    // copy.
    Configs::reset_instance();
}

InstallationFolder::~InstallationFolder()
{
    QDir::setCurrent(previous_working_dir);
    Configs::reset_instance();
}

QString InstallationFolder::path(const QString &relative) const
{
    return relative.isEmpty() ? dir.path() : dir.filePath(relative);
}

QString InstallationFolder::upgrade_ini() const
{
    return dir.filePath(QStringLiteral("internal_upg/K7Q2A/K7Q2A_upg.ini"));
}

QString InstallationFolder::special_upgrade_ini() const
{
    return dir.filePath(QStringLiteral("internal_special_upg/K7Q2A/K7Q2A_upg.ini"));
}
