/*
 * Holds a lock file through flock() on an open descriptor, with the holder's process id as its
 * content. take() opens the file, locks it and checks that it still stands at its name before it
 * records anything; release() removes the name while the lock is still held, and that order is
 * what the check in take() relies on. holder_of() and remove_link() work on a path alone and need
 * no lock.
 */
#include "lockfilehandle.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pipe at the name must not hold up the open.
constexpr int kOpenFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

// An inode number is unique only within its device, so both must match.
bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}

LockFileHandle::~LockFileHandle()
{
    release();
}

LockFileHandle::Outcome LockFileHandle::take(const QString &path)
{
    // An object holds one lock at most: an earlier one is given up even if the new one cannot be
    // taken.
    release();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), kOpenFlags, 0644);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return errno == ELOOP ? kLinkInTheWay : kCannotMake;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        error = QStringLiteral("it is not a regular file");
        return kCannotMake;
    }
    // The lock belongs to this open, not to the process, so a second LockFileHandle in the same
    // process is refused as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int cause = errno;
        ::close(fd);
        error = QString::fromLocal8Bit(std::strerror(cause));
        return cause == EWOULDBLOCK ? kHeldElsewhere : kCannotMake;
    }
    // The holder before us removes the file as it lets go: the lock must be
    // on the file that stands at the name now.
    struct stat standing {};
    // Say we opened inode 5 and its holder then removed it: our lock on 5 succeeds, while another
    // run may already have made and locked inode 6 at the name. 5 differs from 6, so the caller
    // has to try again.
    if (::lstat(name.constData(), &standing) != 0 || !same_file(opened, standing)) {
        ::close(fd);
        return kChanged;
    }
    handle = fd;
    held_path = path;
    write_holder();
    return kTaken;
}

void LockFileHandle::write_holder()
{
    // The old text is cut off first: "99\n" written over "12345\n" would leave "99\n45\n", which
    // holder_of() reads as 0.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(int(handle), 0) != 0 || ::pwrite(int(handle), pid.constData(), size_t(pid.size()), 0) != pid.size())
        error = QString::fromLocal8Bit(std::strerror(errno));
}

// Closing first would let another run lock the file before the unlink, which would then remove
// that run's lock file.
void LockFileHandle::release()
{
    if (handle < 0)
        return;
    ::unlink(QFile::encodeName(held_path).constData());
    ::close(int(handle));
    handle = -1;
    held_path.clear();
}

bool LockFileHandle::is_held() const
{
    return handle >= 0;
}

qint64 LockFileHandle::holder_of(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    char text[32] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // "4321\n" gives 4321; text that is not a number gives 0. The lock itself is not tested, so
    // the process may have ended.
    return got > 0 ? QByteArray(text, int(got)).trimmed().toLongLong() : 0;
}

bool LockFileHandle::remove_link(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    return ::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode) && ::unlink(name.constData()) == 0;
}
