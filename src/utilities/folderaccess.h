#ifndef FOLDERACCESS_H
#define FOLDERACCESS_H

#include <QString>

// Whether this user may create files in a folder, and whether every user
// may change a file or folder, asked the way each system answers truly (one
// implementation file per system).
class FolderAccess
{
public:
    static bool may_create_files_in(const QString &folder);
    static bool may_be_written_by_everyone(const QString &path);
};

#endif
