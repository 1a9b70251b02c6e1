/*
 * Empties Qt's buffer first, since fsync() reaches only what the system already holds.
 */
#include "filesync.h"

#include <QFile>
#include <unistd.h>

bool FileSync::to_disk(QFile &file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}
