#include "portopentrial.h"

#include "portnames.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

// Without O_NONBLOCK the open of a terminal line waits for its carrier.
void PortOpenTrial::open_and_close(const QString &port_name)
{
    const QByteArray path = QFile::encodeName(PortNames::unix_device_path(port_name));
    const int descriptor = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0)
        ::close(descriptor);
}
