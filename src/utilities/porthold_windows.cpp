#include "porthold.h"

#include <QSerialPort>

// Windows opens a serial port for one handle only: while another program has
// it open, opening fails with "access denied", so an open port is held alone.
bool PortHold::take(QSerialPort &port, QString *error_text)
{
    Q_UNUSED(port)
    Q_UNUSED(error_text)
    return true;
}

// Serial ports carry no per-user rights here: a denied open is a held port.
PortRefusal::Kind PortHold::refusal_of_denied_open(const QString &port_name)
{
    Q_UNUSED(port_name)
    return PortRefusal::kHeld;
}

// Windows ships no command that names the program holding a port.
QString PortHold::holder_finder()
{
    return QString();
}
