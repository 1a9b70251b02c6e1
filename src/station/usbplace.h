#ifndef USBPLACE_H
#define USBPLACE_H

#include <QString>

// Where a serial port sits on the USB tree, as an operator finds the slot,
// which each system tells its own way (one implementation file per system).
// On Linux "USB 1-1.3" for the box on port 3 of the hub on port 1 of bus 1,
// read from the port's device in sysfs (the USB port path above its
// interface), else from its /dev/serial/by-path name. On Windows the USB
// device's location as the system's device manager shows it,
// "Port_#0003.Hub_#0001" for port 3 of hub 1. A port with neither (a
// pseudo-terminal, a built-in port, a port Wine maps to a file) is known by
// its own name, without the folders of a path ("box1" for /tmp/line/box1).
class UsbPlace
{
public:
    // root: where "/sys" and "/dev" are looked for on Linux; "/" on a
    // running system. Windows is asked itself.
    static QString of(const QString &port, const QString &root = QStringLiteral("/"));
    // Whether the port sits on USB: a station's slots without names; a
    // built-in UART is not one.
    static bool is_usb(const QString &port, const QString &root = QStringLiteral("/"));
};

#endif
