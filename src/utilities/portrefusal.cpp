#include "portrefusal.h"

#include "porthold.h"
#include "udevrule.h"

#include <QSerialPort>

PortRefusal PortRefusal::of_failed_open(const QSerialPort &port)
{
    // QSerialPort reports a port in use and a lack of rights with this same error, so the error
    // alone cannot tell held from forbidden.
    if (port.error() != QSerialPort::PermissionError)
        return {};
    return PortRefusal(PortHold::refusal_of_denied_open(port.portName()), port.portName(), port.errorString());
}

QString PortRefusal::code() const
{
    switch (refusal) {
    case kHeld: return QStringLiteral("held");
    case kForbidden: return QStringLiteral("forbidden");
    case kDoesNotOpen: return QStringLiteral("does-not-open");
    case kBanned: return QStringLiteral("banned");
    case kHangs: return QStringLiteral("hangs");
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
    case kDoesNotOpen:
        return QStringLiteral("port %1 does not open: %2; it is passed over (a driver or device that never answers: "
                              "unplug it, or list the port in the settings' [app] ban_ports)")
            .arg(port_name, port_error);
    case kBanned:
        return QStringLiteral("port %1 is never opened: the settings ban it ([app] ban_ports)").arg(port_name);
    case kHangs:
        return QStringLiteral("port %1 did not answer in time: %2; it is passed over (a driver whose write or close "
                              "never returns: unplug it, or list the port in the settings' [app] ban_ports)")
            .arg(port_name, port_error);
    case kNone: break;
    }
    return QString();
}
