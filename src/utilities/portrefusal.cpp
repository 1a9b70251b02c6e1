#include "portrefusal.h"

#include <QFile>
#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace {

const char kRulesFile[] = "/etc/udev/rules.d/70-k7q2-box.rules";

QString hex_id(quint16 id)
{
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

}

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
        return QStringLiteral("this user may not open port %1 (permission denied); add the user to the dialout "
                              "group (sudo usermod -aG dialout $USER, then log in again), or allow the box's USB id "
                              "with a udev rule in %2: %3")
            .arg(port_name, QLatin1String(kRulesFile), udev_rule(port_name));
    case kNone: break;
    }
    return QString();
}

QString PortRefusal::device_path(const QString &port)
{
    return port.startsWith(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}

// The rule for the box's USB vendor and product id where the system knows
// them, with placeholders where it does not (a port named by path).
QString PortRefusal::udev_rule(const QString &port)
{
    QString vendor;
    QString product;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if ((info.portName() == port || info.systemLocation() == port) && info.hasVendorIdentifier()
            && info.hasProductIdentifier()) {
            vendor = hex_id(info.vendorIdentifier());
            product = hex_id(info.productIdentifier());
        }
    }
    const QString rule = QStringLiteral("SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", "
                                        "GROUP=\"dialout\", MODE=\"0660\", TAG+=\"uaccess\", "
                                        "ENV{ID_MM_DEVICE_IGNORE}=\"1\"");
    if (!vendor.isEmpty())
        return rule.arg(vendor, product);
    return rule.arg(QStringLiteral("vvvv"), QStringLiteral("pppp"))
           + QStringLiteral(" (vvvv and pppp: the box's USB vendor and product id, as lsusb lists them)");
}
