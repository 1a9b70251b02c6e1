#ifndef PORTNAMES_H
#define PORTNAMES_H

#include <QString>

// The rules on serial port names and descriptions, the same on every system
// (they are plain text rules, so they are tested everywhere).
namespace PortNames {

// Windows' built-in serial port, which is never a box, is the port whose
// description is exactly "通信端口" (whole text, case-sensitive).
bool is_built_in_port(const QString &description);

// A Windows port name as the system lists it: "com3", "\\.\COM3" and
// "\\?\COM3" all name COM3. Any other name is returned as given.
QString normalized(const QString &name);

// The number of a Windows port name (3 for COM3, after normalizing), or 0
// when the name is no COM<n> name.
int com_number(const QString &name);

// The device file of a port named on a Unix system: names are taken from
// /dev unless given as a path.
QString unix_device_path(const QString &name);

}

#endif
