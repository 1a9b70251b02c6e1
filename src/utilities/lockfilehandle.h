#ifndef LOCKFILEHANDLE_H
#define LOCKFILEHANDLE_H

#include <QString>
#include <QtGlobal>

// One lock file, held by this process while it is open: the operating
// system lets go of it when the process ends, however it ends, so a lock
// left by a run that died is free to take. The file is made or opened
// without following a symbolic link, and nothing waits here. One
// implementation per operating system.
class LockFileHandle
{
public:
    enum Outcome {
        kTaken,
        kHeldElsewhere,   // another open handle holds it
        kLinkInTheWay,    // a symbolic link stands at its name
        kChanged,         // the file was removed or replaced while it was taken; try again
        kCannotMake,      // no lock file can be made there (see error_text())
    };

    LockFileHandle() = default;
    ~LockFileHandle();
    LockFileHandle(const LockFileHandle &) = delete;
    LockFileHandle &operator=(const LockFileHandle &) = delete;

    Outcome take(const QString &path);
    // Removes the file and lets go of it.
    void release();
    bool is_held() const;
    QString error_text() const { return error; }

    // The process id written into the lock file at `path` by its holder; 0
    // when it cannot be read. Never follows a link.
    static qint64 holder_of(const QString &path);
    // Removes the symbolic link at `path`; what it points to is left alone.
    static bool remove_link(const QString &path);

private:
    void write_holder();

    QString held_path;
    qintptr handle = -1;
    QString error;
};

#endif
