#include "portlock.h"

#include "utilities/logentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString PortLock::port_path(const QString &port)
{
    const QString path = port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = info.dir().canonicalPath();
    return (folder.isEmpty() ? info.dir().absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

QString PortLock::device_of(const QString &port)
{
    return QFileInfo(port_path(port)).canonicalFilePath();
}

// Where every user's runs meet: the system's folder for device locks, or
// the temporary folder where there is none.
QString PortLock::lock_folder()
{
    const QStringList candidates{QStringLiteral("/run/lock"), QDir::tempPath()};
    for (const QString &folder : candidates) {
        const QFileInfo info(folder);
        if (info.isDir() && info.isWritable())
            return folder;
    }
    return QDir::tempPath();
}

bool PortLock::take()
{
    if (is_held())
        return true;
    holder = 0;
    const int descriptor = open_lock_file();
    if (descriptor < 0) {
        LOG_ENTRY() << "port lock file cannot be made, port not locked:" << file_path << qt_error_string(errno);
        return true;
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        holder = read_holder_pid(descriptor);
        ::close(descriptor);
        LOG_ENTRY() << "port lock held by process" << holder << ":" << file_path;
        return false;
    }
    handle = descriptor;
    write_own_pid();
    return true;
}

void PortLock::release()
{
    if (!is_held())
        return;
    // Left in place: removing it would race with a run that just opened it.
    if (::ftruncate(int(handle), 0) != 0)
        LOG_ENTRY() << "port lock not cleared:" << file_path << qt_error_string(errno);
    ::close(int(handle));
    handle = -1;
}

// Never through a link planted at its name (the link is replaced by a lock
// file of its own); a file another user made is shared (readable and
// writable by all), and opened read-only when it is not.
int PortLock::open_lock_file() const
{
    const QByteArray name = QFile::encodeName(file_path);
    const int flags = O_CLOEXEC | O_NOFOLLOW;
    int descriptor = ::open(name.constData(), O_RDWR | flags);
    if (descriptor < 0 && errno == ELOOP && ::unlink(name.constData()) == 0)
        descriptor = ::open(name.constData(), O_RDWR | flags);
    if (descriptor < 0 && errno == ENOENT) {
        descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | flags, 0666);
        if (descriptor >= 0)
            ::fchmod(descriptor, 0666);
        else if (errno == EEXIST)
            descriptor = ::open(name.constData(), O_RDWR | flags);
    }
    if (descriptor < 0 && errno == EACCES)
        descriptor = ::open(name.constData(), O_RDONLY | flags);
    return descriptor;
}

void PortLock::write_own_pid() const
{
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(int(handle), 0) != 0 || ::pwrite(int(handle), pid.constData(), size_t(pid.size()), 0) != pid.size())
        LOG_ENTRY() << "port lock taken, its holder not written:" << file_path;
}

qint64 PortLock::read_holder_pid(int descriptor) const
{
    char text[32] = {};
    const ssize_t size = ::pread(descriptor, text, sizeof text - 1, 0);
    return size > 0 ? QByteArray(text, int(size)).trimmed().toLongLong() : 0;
}
