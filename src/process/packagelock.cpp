#include "packagelock.h"

#include "communication.h"
#include "logentry.h"
#include "utilities/timeout.h"

#include <QDir>

namespace {

// A run holds the lock for as long as it packs and reads its package, a
// fraction of a second; a waiting run looks again this often.
constexpr int kLookAgainMsec = 20;

}

PackageLock::PackageLock(const QString &folder) : file(QDir(folder).filePath(QLatin1String(kFileName)))
{
}

PackageLock::~PackageLock()
{
    release();
}

bool PackageLock::take(int max_msec)
{
    TimeOut deadline;
    deadline.set_time_out_msec(max_msec);
    while (!file.tryLock(0)) {
        if (file.error() != QLockFile::LockFailedError) {
            LOG_ENTRY() << "package folder not locked, no lock file can be made:" << file.error();
            return true;
        }
        if (deadline.is_time_out()) {
            LOG_ENTRY() << "package folder held by another run for" << max_msec << "ms";
            return false;
        }
        Communication::delay_msec(kLookAgainMsec);
    }
    return true;
}

void PackageLock::release()
{
    if (file.isLocked())
        file.unlock();
}
