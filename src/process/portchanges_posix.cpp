#include "portchanges.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace {

const QString kDeviceFolder = QStringLiteral("/dev");

QString path_of(const QString &port)
{
    return QDir::isAbsolutePath(port) ? port : kDeviceFolder + QLatin1Char('/') + port;
}

}

// The folders report every change the moment it happens.
const int PortChanges::kBackstopMsec = 0;

struct PortChanges::Native
{
    QStringList named;
    QFileSystemWatcher watcher;
    QStringList failed;
};

PortChanges::PortChanges(const QStringList &named_ports, QObject *parent)
    : QObject(parent), native(std::make_unique<Native>())
{
    native->named = named_ports;
    connect(&native->watcher, &QFileSystemWatcher::directoryChanged, this, &PortChanges::changed);
}

PortChanges::~PortChanges() = default;

// A folder that cannot be watched (not there yet, as /dev/serial/by-id
// before the first USB serial device; no change reports on this system)
// leaves the ports to regular looks.
bool PortChanges::listen()
{
    QStringList folders;
    if (native->named.isEmpty())
        folders << kDeviceFolder;
    for (const QString &port : qAsConst(native->named))
        folders << QFileInfo(path_of(port)).absolutePath();
    folders.removeDuplicates();
    const QStringList watched = native->watcher.directories();
    QStringList wanted;
    for (const QString &folder : qAsConst(folders)) {
        if (!watched.contains(folder))
            wanted << folder;
    }
    native->failed = wanted.isEmpty() ? QStringList() : native->watcher.addPaths(wanted);
    return native->failed.isEmpty() && (watched.size() + wanted.size()) >= folders.size();
}

QStringList PortChanges::unreported() const
{
    return native->failed;
}

// A named port is there when its device is (a link to a device that went
// away does not count).
QSet<QString> PortChanges::present(const QStringList &named_ports)
{
    QSet<QString> ports;
    for (const QString &port : named_ports) {
        if (QFileInfo::exists(path_of(port)))
            ports.insert(port);
    }
    return ports;
}
