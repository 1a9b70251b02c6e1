#include "portrefusal.h"

#include "porthold.h"

#include <QSerialPort>
#include <QSerialPortInfo>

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
    return PortRefusal(PortHold::refusal_of_denied_open(port.portName()), port.portName(), port.errorString());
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
        return QStringLiteral("port %1 is held by another program (another upgrade run, the upgrade window or a "
                              "terminal program); close it or let its run end, then try again")
            .arg(port_name);
    case kForbidden:
        return QStringLiteral("this user may not open port %1 (permission denied); add the user to the dialout "
                              "group (sudo usermod -aG dialout $USER, then log in again), or allow the box's USB id "
                              "with a udev rule in %2: %3")
            .arg(port_name, QLatin1String(kRulesFile), udev_rule(port_name));
    case kNone: break;
    }
    return QString();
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
