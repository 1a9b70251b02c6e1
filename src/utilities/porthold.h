#ifndef PORTHOLD_H
#define PORTHOLD_H

#include "portrefusal.h"

#include <QString>

class QSerialPort;

// Holding a serial port for one run alone, which each system does its own
// way (one implementation file per system).
class PortHold
{
public:
    // Called right after the port opened: true when this run now holds it
    // alone; false, with the system's words in `error_text`, when another
    // program holds it (the port is then left open for the caller to close).
    static bool take(QSerialPort &port, QString *error_text);

    // What an open that failed with a permission error means: the port is
    // held by another program, or this user may not open it.
    static PortRefusal::Kind refusal_of_denied_open(const QString &port_name);

    // How the operator learns which program holds a port, in the words of a
    // hint ("PORT" stands for the port's name); empty where the system has no
    // command for it.
    static QString holder_finder();
};

#endif
