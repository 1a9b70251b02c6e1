#ifndef PACKAGELOCK_H
#define PACKAGELOCK_H

#include <QLockFile>
#include <QString>

// Runs that pack into the same folder take turns. A station upgrades several
// boxes at once, each in a process of its own, and every box's package goes
// to the same file name, even when boxes with other unit codes get other
// packages: a run packs and reads its package while it holds this lock, so
// that what goes to its box is what was packed for it. A lock left behind by
// a run that died is taken over.
class PackageLock
{
public:
    explicit PackageLock(const QString &folder);
    ~PackageLock();

    // Waits, with the event loop running, until the lock is held or max_msec
    // pass; false when another run held it all that time. A folder that
    // takes no lock file (missing, read-only) is not locked, and true is
    // returned: no run can pack into it either.
    bool take(int max_msec);
    void release();
    bool is_held() const { return file.isLocked(); }

    static constexpr const char *kFileName = ".k7q2-package.lock";

private:
    QLockFile file;
};

#endif
