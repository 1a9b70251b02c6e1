/*
 * Empties Qt's buffer, then turns the C descriptor into the system handle that FlushFileBuffers()
 * needs.
 */
#include "filesync.h"

#include <QFile>
#include <io.h>
#include <windows.h>

bool FileSync::to_disk(QFile &file)
{
    if (!file.flush())
        return false;
    const intptr_t handle = ::_get_osfhandle(file.handle());
    return handle != -1 && ::FlushFileBuffers(HANDLE(handle));
}
