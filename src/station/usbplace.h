#ifndef USBPLACE_H
#define USBPLACE_H

#include <QString>

// Where a serial port sits on the USB tree, as an operator finds the slot:
// "USB 1-1.3" for the box on port 3 of the hub on port 1 of bus 1. Read from
// the port's device in sysfs (the USB port path above its interface), else
// from its /dev/serial/by-path name. A port with neither (a pseudo-terminal,
// a built-in port, a system without sysfs) is known by its own name, without
// the folders of a path ("box1" for /tmp/line/box1).
class UsbPlace
{
public:
    // root: where "/sys" and "/dev" are looked for; "/" on a running system.
    static QString of(const QString &port, const QString &root = QStringLiteral("/"));
    // Whether the port sits on USB (sysfs or /dev/serial/by-path say where):
    // a station's slots without names; a built-in UART is not one.
    static bool is_usb(const QString &port, const QString &root = QStringLiteral("/"));

private:
    static QString device_path(const QString &port, const QString &root);
    static QString from_sysfs(const QString &device, const QString &root);
    static QString from_by_path(const QString &device, const QString &root);
};

#endif
