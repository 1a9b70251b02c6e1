#include "porthold.h"

#include "portnames.h"

#include <QFile>
#include <QSerialPort>
#include <cerrno>
#include <sys/file.h>
#include <unistd.h>

// QSerialPort takes a lock file named after the path it was given and puts
// the terminal in exclusive mode, but another path to the same device (a
// /dev/serial/by-id link) has another lock file, and root passes the
// exclusive mode; a lock on the open device itself holds against both.
bool PortHold::take(QSerialPort &port, QString *error_text)
{
    if (::flock(port.handle(), LOCK_EX | LOCK_NB) == 0)
        return true;
    *error_text = qt_error_string(errno);
    return false;
}

// Qt reports a device another program holds (its lock file, or the exclusive
// mode of the terminal) as a permission error too; only the device's own
// access rights tell the two apart.
PortRefusal::Kind PortHold::refusal_of_denied_open(const QString &port_name)
{
    const QByteArray path = QFile::encodeName(PortNames::unix_device_path(port_name));
    const bool may_open = ::access(path.constData(), R_OK | W_OK) == 0;
    return may_open || errno != EACCES ? PortRefusal::kHeld : PortRefusal::kForbidden;
}

QString PortHold::holder_finder()
{
    return QStringLiteral("`fuser -v PORT` names it");
}
