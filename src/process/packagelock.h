#ifndef PACKAGELOCK_H
#define PACKAGELOCK_H

#include "firmware/firmwaremanifest.h"
#include "utilities/lockfilehandle.h"

#include <QString>

#include <functional>

// Runs that pack into the same folder take turns. A station upgrades several
// boxes at once, each in a process of its own, and every box's package goes
// to the same file name, even when boxes with other unit codes get other
// packages: a run packs and reads its package while it holds this lock, so
// that what goes to its box is what was packed for it.
//
// The lock file is never followed as a link: a link at its name, dangling
// or not, is removed (its target left alone) and the lock taken, as is the
// file a run that died left behind.
class PackageLock
{
public:
    explicit PackageLock(const QString &folder);

    // Pauses between looks: waits about msec, and says false when the run
    // was stopped meanwhile.
    using Pause = std::function<bool(int msec)>;

    // Waits through `pause` until the lock is held or max_msec pass; false
    // when another run held it all that time (failure_text() then says
    // which) or the run was stopped. A folder that takes no lock file
    // (missing, read-only) is not locked, and true is returned: no run can
    // pack into it either.
    bool take(int max_msec, const Pause &pause);
    void release();
    bool is_held() const { return file.is_held(); }
    QString path() const { return lock_path; }

    // After take() returned false: the lock file, and the process holding it
    // when it is known.
    QString failure_text() const;

    static constexpr const char *kFileName = FirmwareManifest::kPackageLockName;

private:
    bool take_once();

    QString lock_path;
    LockFileHandle file;
    qint64 holder = 0;
};

#endif
