#include "portrefusal.h"

#include "udevrule.h"

#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

PortRefusal PortRefusal::of_failed_open(const QSerialPort &port)
{
    if (port.error() != QSerialPort::PermissionError)
        return {};
#ifdef Q_OS_UNIX
    // Qt reports a device another program holds (its lock file, or the
    // exclusive mode of the terminal) as a permission error too; only the
    // device's own access rights tell the two apart.
    const QByteArray path = QFile::encodeName(device_path(port.portName()));
    const bool may_open = ::access(path.constData(), R_OK | W_OK) == 0;
    return PortRefusal(may_open || errno != EACCES ? kHeld : kForbidden, port.portName(), port.errorString());
#else
    // Elsewhere a serial port is refused with "access denied" while another
    // program has it open.
    return PortRefusal(kHeld, port.portName(), port.errorString());
#endif
}

QString PortRefusal::code() const
{
    switch (refusal) {
    case kHeld: return QStringLiteral("held");
    case kForbidden: return QStringLiteral("forbidden");
    case kNone: break;
    }
    return QString();
}

QString PortRefusal::text() const
{
    switch (refusal) {
    case kHeld:
        return QStringLiteral("port %1 is held by another program (%2another upgrade run, the upgrade window or a "
                              "terminal program); close it or let its run end, then try again")
            .arg(port_name, holder > 0 ? QStringLiteral("process %1: ").arg(holder) : QString());
    case kForbidden:
        return QStringLiteral("this user may not open port %1 (see `%2`)")
            .arg(port_name, UdevRule::tool_command(port_name));
    case kNone: break;
    }
    return QString();
}

QString PortRefusal::device_path(const QString &port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}
