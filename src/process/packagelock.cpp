#include "packagelock.h"

#include "utilities/logentry.h"
#include "utilities/timeout.h"

#include <QDir>

namespace {

// A run holds the lock for as long as it packs and reads its package, a
// fraction of a second; a waiting run looks again this often.
constexpr int kLookAgainMsec = 20;

}

PackageLock::PackageLock(const QString &folder) : lock_path(QDir(folder).filePath(QLatin1String(kFileName))) {}

bool PackageLock::take(int max_msec, const Pause &pause)
{
    TimeOut deadline;
    deadline.set_time_out_msec(max_msec);
    while (!take_once()) {
        if (deadline.is_time_out()) {
            holder = LockFileHandle::holder_of(lock_path);
            LOG_ENTRY() << "package folder not locked in" << max_msec << "ms:" << failure_text();
            return false;
        }
        if (!pause(kLookAgainMsec)) {
            LOG_ENTRY() << "stopped while waiting for the package folder's lock";
            return false;
        }
    }
    return true;
}

// True when the lock is held now, or when the folder takes no lock file.
bool PackageLock::take_once()
{
    switch (file.take(lock_path)) {
    case LockFileHandle::kTaken:
        return true;
    case LockFileHandle::kHeldElsewhere:
        return false;
    case LockFileHandle::kChanged:
        return take_once();
    case LockFileHandle::kLinkInTheWay:
        LOG_ENTRY() << "package lock" << lock_path << "is a link; it is removed, its target left alone";
        if (LockFileHandle::remove_link(lock_path))
            return take_once();
        LOG_ENTRY() << "package folder not locked, the link cannot be removed";
        return true;
    case LockFileHandle::kCannotMake:
        LOG_ENTRY() << "package folder not locked, no lock file can be made at" << lock_path << file.error_text();
        return true;
    }
    return true;
}

void PackageLock::release()
{
    file.release();
}

QString PackageLock::failure_text() const
{
    if (holder > 0)
        return QStringLiteral("the package lock %1 is held by process %2").arg(lock_path).arg(holder);
    return QStringLiteral("the package lock %1 is held by another run").arg(lock_path);
}
