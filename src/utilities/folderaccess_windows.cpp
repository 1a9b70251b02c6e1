#include "folderaccess.h"

#include <QFileInfo>
#include <QTemporaryFile>

// Qt reads only a folder's read-only attribute here, not its access rights,
// so a folder under Program Files looks writable to every user. Creating a
// file (removed at once) is the one answer that holds.
bool FolderAccess::may_create_files_in(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/.k7q2-write-probe-XXXXXX"));
    return probe.open();
}
