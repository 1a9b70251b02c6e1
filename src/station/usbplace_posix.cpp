/*
 * Finds a serial port's place on the USB tree by following symbolic links under `root`. The port's
 * name is first resolved to its real device path, which both lookups depend on: sysfs is asked
 * first, then the by-path links. A port found by neither is not taken for USB and goes by its file
 * name.
 */
#include "usbplace.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString device_path(const QString &port, const QString &root)
{
    // A bare "ttyUSB0" becomes "/dev/ttyUSB0" under the root "/"; a full path is used as given and
    // is not placed under `root`.
    const QString path = port.startsWith(QLatin1Char('/')) ? port : QDir(root).filePath(QStringLiteral("dev/") + port);
    const QString target = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so an absent port keeps its
    // unresolved path.
    return target.isEmpty() ? path : target;
}

// /sys/class/tty/ttyUSB0/device leads to .../usb1/1-1/1-1.3/1-1.3:1.0; the
// last "bus-port.port" folder is the slot.
QString from_sysfs(const QString &device, const QString &root)
{
    const QString link = QDir(root).filePath(QStringLiteral("sys/class/tty/%1/device").arg(QFileInfo(device).fileName()));
    const QString target = QFileInfo(link).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    static const QRegularExpression usb_port(QStringLiteral("^\\d+-\\d+(\\.\\d+)*$"));
    const QStringList parts = target.split(QLatin1Char('/'));
    // Searched from the end because the hubs above match too: in ".../1-1/1-1.3/1-1.3:1.0" the
    // interface fails on its colon, 1-1.3 is taken, and 1-1 would be only the hub.
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (usb_port.match(*part).hasMatch())
            return *part;
    }
    return QString();
}

// "pci-0000:00:14.0-usb-0:1.3:1.0-port0" names the slot "0:1.3".
QString from_by_path(const QString &device, const QString &root)
{
    const QDir by_path(QDir(root).filePath(QStringLiteral("dev/serial/by-path")));
    static const QRegularExpression usb_part(QStringLiteral("-usb-(\\d+:[\\d.]+):"));
    // The links lead to device nodes, which QDir lists only with QDir::System.
    const QFileInfoList links = by_path.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        if (link.canonicalFilePath() != device)
            continue;
        const QRegularExpressionMatch match = usb_part.match(link.fileName());
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

}

QString UsbPlace::of(const QString &port, const QString &root)
{
    const QString device = device_path(port, root);
    QString place = from_sysfs(device, root);
    if (place.isEmpty())
        place = from_by_path(device, root);
    // The name comes from the port as given, not from the resolved device, so a link keeps the
    // name the operator knows.
    return place.isEmpty() ? QFileInfo(port).fileName() : QStringLiteral("USB ") + place;
}

bool UsbPlace::is_usb(const QString &port, const QString &root)
{
    const QString device = device_path(port, root);
    return !from_sysfs(device, root).isEmpty() || !from_by_path(device, root).isEmpty();
}
