#ifndef SETPATH_H
#define SETPATH_H

#include <QString>
#include <QStringList>

// Whether a path stays inside a firmware set's folder. It does when it lies
// below the folder by its words (no "..") and on the disk: no part of it
// below the folder is a symbolic link, which could lead anywhere. The
// folder itself may be reached through links; it is what the station chose.
class SetPath
{
public:
    explicit SetPath(const QString &set_folder);

    // The path relative to the set's folder, "/" between parts; empty when
    // the path leaves the set (or is the folder itself).
    QString inside(const QString &path) const;

private:
    QString root;
    QStringList root_parts;
};

#endif
