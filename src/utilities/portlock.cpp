#include "portlock.h"

#include <QCryptographicHash>
#include <QDir>

namespace {

// Longer file names are cut and told apart by a hash.
constexpr int kLongestName = 160;

QString file_name_of(const QString &path)
{
    QString name = path;
    name.replace(QLatin1Char('%'), QStringLiteral("%25")).replace(QLatin1Char('/'), QStringLiteral("%2F"));
    name.replace(QLatin1Char('\\'), QStringLiteral("%5C")).replace(QLatin1Char(':'), QStringLiteral("%3A"));
    if (name.size() > kLongestName) {
        const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
        name = name.right(kLongestName - 41) + QLatin1Char('-') + QString::fromLatin1(hash);
    }
    return QStringLiteral("k7q2-port-") + name + QStringLiteral(".lock");
}

}

PortLock::PortLock(const QString &port) : file_path(lock_path(port))
{
}

PortLock::~PortLock()
{
    release();
}

QString PortLock::lock_path(const QString &port)
{
    return QDir(lock_folder()).filePath(file_name_of(port_path(port)));
}
