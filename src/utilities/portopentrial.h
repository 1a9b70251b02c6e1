#ifndef PORTOPENTRIAL_H
#define PORTOPENTRIAL_H

#include <QString>

// Whether the system's open of a port returns at all. Some never do (a
// built-in port whose driver waits for a line that is not there, a device
// behind a bridge that stopped answering), and whoever made that call would
// wait with it for good. The trial opens and closes the device on a thread
// of its own while the caller waits only until the deadline; a port whose
// open has not returned by then is one that does not open, and is answered
// so at once, without a new trial, for as long as that open still hangs.
class PortOpenTrial
{
public:
    enum Outcome { kReturned, kHangs };

    static Outcome try_open(const QString &port_name, int deadline_msec);

private:
    // One open and close of the device, as the system does them, with the
    // flags the serial port itself opens it with; blocks as long as they do.
    static void open_and_close(const QString &port_name);
};

#endif
