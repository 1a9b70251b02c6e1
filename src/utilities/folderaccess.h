#ifndef FOLDERACCESS_H
#define FOLDERACCESS_H

#include <QString>

// Whether this user may create files in a folder, asked the way each system
// answers truly (one implementation file per system).
class FolderAccess
{
public:
    static bool may_create_files_in(const QString &folder);
    // Whether every user of the machine may change a file or what a folder
    // holds: its mode's write bit for others, or on Windows an entry of its
    // access list that lets everyone, every user or every signed-in user
    // write to it.
    static bool may_be_changed_by_everyone(const QString &path);
};

#endif
