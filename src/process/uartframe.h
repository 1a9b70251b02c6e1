#ifndef UARTFRAME_H
#define UARTFRAME_H

#include <QByteArray>
#include <QtGlobal>

// One frame in memory. `len` is the length byte as it travels on the wire,
// so a long frame carries the marker 0xCC here, not its payload size.
struct UartFrame
{
    quint8 cmd = 0;
    quint8 len = 0;
    QByteArray payload;
};

#endif
