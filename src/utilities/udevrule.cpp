/*
 * Turns a serial port into the text needed to grant access to its USB adapter: the port gives a
 * USB id, the id fills the rule line, and fixed strings name the rules file and the load commands.
 * Nothing here writes the file or runs a command.
 */
#include "udevrule.h"

#include <QFileInfo>
#include <QSerialPortInfo>

QString UdevRule::usb_id(const QSerialPortInfo &info)
{
    if (!info.hasVendorIdentifier() || !info.hasProductIdentifier())
        return QString();
    // Zero-padded to four lowercase hex digits, so vendor 0x403 becomes "0403".
    return QStringLiteral("%1:%2")
        .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
        .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
}

QString UdevRule::usb_id_of(const QString &port)
{
    // Follows a link to the real device path; empty when no such path exists, and then not
    // compared.
    const QString device = QFileInfo(port).canonicalFilePath();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (info.portName() == port || info.systemLocation() == port
            || (!device.isEmpty() && info.systemLocation() == device))
            return usb_id(info);
    }
    return QString();
}

QString UdevRule::rule(const QString &usb_id)
{
    return QStringLiteral("SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", "
                          "GROUP=\"dialout\", MODE=\"0660\", TAG+=\"uaccess\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"")
        .arg(usb_id.section(QLatin1Char(':'), 0, 0), usb_id.section(QLatin1Char(':'), 1, 1));
}

QString UdevRule::rules_file()
{
    return QStringLiteral("/etc/udev/rules.d/70-k7q2-box.rules");
}

QStringList UdevRule::load_commands()
{
    return {QStringLiteral("sudo udevadm control --reload"), QStringLiteral("sudo udevadm trigger")};
}

QString UdevRule::tool_command(const QString &port)
{
    return QStringLiteral("k7q2tool udev-rule -p %1").arg(port);
}
