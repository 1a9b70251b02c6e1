/*
 * Answers from QFileInfo's view of the file: isWritable() for the current user, the WriteOther bit
 * for everyone else.
 */
#include "folderaccess.h"

#include <QFileInfo>

bool FolderAccess::may_create_files_in(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

bool FolderAccess::may_be_written_by_everyone(const QString &path)
{
    return QFileInfo(path).permissions() & QFileDevice::WriteOther;
}
