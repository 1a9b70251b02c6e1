#ifndef NAMEDPORT_H
#define NAMEDPORT_H

#include <QString>

// A port named with -p, read the same way by every command: a path that
// exists is taken as given (a relative one from the working directory),
// any other name is a device under /dev ("ttyUSB0").
namespace NamedPort {

// The name the serial port is opened by: an existing relative path made
// absolute, a Windows port name as the system lists it ("com3" is COM3),
// everything else unchanged.
QString resolved(const QString &given);
// Whether a port of that name is there to be opened.
bool exists(const QString &resolved);

}

#endif
