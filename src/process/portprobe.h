#ifndef PORTPROBE_H
#define PORTPROBE_H

#include "devicerecords.h"
#include "utilities/portrefusal.h"

#include <QByteArray>
#include <QString>

// What one port answered when discovery asked it who is there: whether a box
// gave a usable version reply, the version it shows, and both of its replies
// as they came.
struct PortProbe
{
    QString port;
    bool answered = false;     // a version reply with a "V" came within the window
    QString display;           // the version shown to the operator (may be empty)
    QByteArray version_reply;  // the whole version reply
    QByteArray sn_reply;       // the serial-number code reply; empty when it never came
    PortRefusal refusal;       // the port could not be opened: another program holds it, or it is not ours
    QString port_error;        // the port's own words for a failure while it was asked; empty when none

    // "port : display", the device entry of the window's list.
    QString entry() const { return port + QStringLiteral(" : ") + display; }
    DeviceInfo device_info() const { return record_from_bytes<DeviceInfo>(version_reply); }
    SnCodeInfo sn_info() const { return record_from_bytes<SnCodeInfo>(sn_reply); }
};

#endif
