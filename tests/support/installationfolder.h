#ifndef INSTALLATIONFOLDER_H
#define INSTALLATIONFOLDER_H

#include <QString>
#include <QTemporaryDir>

// A private copy of the staged installation folder (settings file, shipped
// upgrade configurations, sample images), made the working directory while
// the object lives, with the shared settings object reopened from it. Tests
// may change or break the copy freely.
class InstallationFolder
{
public:
    explicit InstallationFolder(const QString &staged_dist_dir);
    ~InstallationFolder();
    InstallationFolder(const InstallationFolder &) = delete;
    InstallationFolder &operator=(const InstallationFolder &) = delete;

    bool is_valid() const { return valid; }
    QString path(const QString &relative = QString()) const;
    QString upgrade_ini() const;
    QString special_upgrade_ini() const;

private:
    QTemporaryDir dir;
    QString previous_working_dir;
    bool valid = false;
};

#endif
