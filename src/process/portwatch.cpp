#include "portwatch.h"

#include "utilities/logentry.h"
#include "utilities/uart.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Changes come in bursts (a device node, then its links); one look after
// the burst sees them all.
constexpr int kSettleMsec = 20;

const QString kDeviceFolder = QStringLiteral("/dev");

}

PortWatch::PortWatch(const QStringList &named_ports, QObject *parent) : QObject(parent), named(named_ports)
{
    settle.setSingleShot(true);
    settle.setInterval(kSettleMsec);
    connect(&settle, &QTimer::timeout, this, &PortWatch::look);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &settle, QOverload<>::of(&QTimer::start));
    poll.setInterval(kPollMsec);
    connect(&poll, &QTimer::timeout, this, &PortWatch::look);
}

void PortWatch::start()
{
    present = ports_now();
    watch_folders();
}

QStringList PortWatch::present_ports() const
{
    QStringList ports;
    for (const QString &port : named.isEmpty() ? Uart::present_port_names() : named) {
        if (present.contains(port))
            ports << port;
    }
    return ports;
}

// A folder that cannot be watched (not there yet, as /dev/serial/by-id
// before the first USB serial device; no change reports on this system)
// leaves the ports to regular looks.
void PortWatch::watch_folders()
{
    QStringList folders;
    if (named.isEmpty())
        folders << kDeviceFolder;
    for (const QString &port : qAsConst(named))
        folders << QFileInfo(path_of(port)).absolutePath();
    folders.removeDuplicates();
    const QStringList watched = watcher.directories();
    QStringList wanted;
    for (const QString &folder : qAsConst(folders)) {
        if (!watched.contains(folder))
            wanted << folder;
    }
    const QStringList failed = wanted.isEmpty() ? QStringList() : watcher.addPaths(wanted);
    const bool all_watched = failed.isEmpty() && (watched.size() + wanted.size()) >= folders.size();
    if (all_watched)
        poll.stop();
    else if (!poll.isActive()) {
        LOG_ENTRY() << "port folders looked at every" << kPollMsec << "ms, no change reports for:" << failed;
        poll.start();
    }
}

void PortWatch::look()
{
    const QSet<QString> now = ports_now();
    for (const QString &port : present) {
        if (!now.contains(port))
            emit port_vanished(port);
    }
    const QSet<QString> before = present;
    present = now;
    for (const QString &port : now) {
        if (!before.contains(port))
            emit port_appeared(port);
    }
    if (poll.isActive())
        watch_folders();
}

// A named port is there when its device is (a link to a device that went
// away does not count).
QSet<QString> PortWatch::ports_now() const
{
    QSet<QString> ports;
    if (named.isEmpty()) {
        for (const QString &port : Uart::present_port_names())
            ports.insert(port);
        return ports;
    }
#ifdef Q_OS_UNIX
    for (const QString &port : named) {
        if (QFileInfo::exists(path_of(port)))
            ports.insert(port);
    }
#else
    // A named port there (COM5) is no file: it is looked for by opening it.
    for (const QString &port : named)
        ports.insert(port);
#endif
    return ports;
}

QString PortWatch::path_of(const QString &port)
{
    return QDir::isAbsolutePath(port) ? port : kDeviceFolder + QLatin1Char('/') + port;
}
