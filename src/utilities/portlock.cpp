#include "portlock.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

// Longer file names are cut and told apart by a hash.
constexpr int kLongestName = 160;

QString file_name_of(const QString &path, const char *prefix)
{
    QString name = path;
    name.replace(QLatin1Char('%'), QStringLiteral("%25")).replace(QLatin1Char('/'), QStringLiteral("%2F"));
    name.replace(QLatin1Char('\\'), QStringLiteral("%5C")).replace(QLatin1Char(':'), QStringLiteral("%3A"));
    if (name.size() > kLongestName) {
        const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
        name = name.right(kLongestName - 41) + QLatin1Char('-') + QString::fromLatin1(hash);
    }
    return QLatin1String(prefix) + name + QStringLiteral(".lock");
}

}

PortLock::PortLock(const QString &port) : file_path(lock_path(port))
{
}

PortLock::PortLock(Kind kind, const QString &key) : file_path(lock_path(kind, key))
{
}

PortLock::~PortLock()
{
    release();
}

QString PortLock::lock_path(const QString &port)
{
    return lock_path(Kind::kPortName, port);
}

// A box's identity is its own text, which may hold anything: its lock is
// named by a digest of it.
QString PortLock::lock_path(Kind kind, const QString &key)
{
    QString name;
    switch (kind) {
    case Kind::kPortName:
        name = file_name_of(port_path(key), "k7q2-port-");
        break;
    case Kind::kDevice:
        name = file_name_of(key, "k7q2-device-");
        break;
    case Kind::kBox:
        name = QStringLiteral("k7q2-box-")
               + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex())
               + QStringLiteral(".lock");
        break;
    }
    // Runs that name another meeting place (the test suite, whose simulated
    // boxes share serial numbers across tests running side by side) hold
    // their boxes among themselves only.
    const QString named_folder = qEnvironmentVariable(kLockFolderVariable);
    return QDir(named_folder.isEmpty() ? lock_folder() : named_folder).filePath(name);
}
