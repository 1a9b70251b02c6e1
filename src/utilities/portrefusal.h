#ifndef PORTREFUSAL_H
#define PORTREFUSAL_H

#include <QString>

class QSerialPort;

// Why a serial port could not be opened, when the operator can do something
// about it: another program holds the port, this user may not open it, the
// system's open of it never returns, the settings ban it, or its probe as a
// whole (a write or a close) did not end in time. Every other
// failure (a port that is not there) is no refusal.
class PortRefusal
{
public:
    enum Kind { kNone, kHeld, kForbidden, kDoesNotOpen, kBanned, kHangs };

    PortRefusal() = default;
    PortRefusal(Kind kind, const QString &port, const QString &error_text = QString(), qint64 holder_pid = 0)
        : refusal(kind), port_name(port), port_error(error_text), holder(holder_pid)
    {
    }

    // What a failed QSerialPort::open() means for this port.
    static PortRefusal of_failed_open(const QSerialPort &port);

    Kind kind() const { return refusal; }
    bool is_refused() const { return refusal != kNone; }
    QString port() const { return port_name; }
    // The port's own words for the failed open, as the system gave them.
    QString error_text() const { return port_error; }
    // The process that holds the port, when it is known; else 0.
    qint64 holder_pid() const { return holder; }
    // "held", "forbidden", "does-not-open", "banned" or "hangs", for scripts.
    QString code() const;
    // One line for the operator: the port, the cause and the remedy.
    QString text() const;

private:
    Kind refusal = kNone;
    QString port_name;
    QString port_error;
    qint64 holder = 0;
};

#endif
