#ifndef HOSTFRAMES_H
#define HOSTFRAMES_H

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

// A frame the tool wrote, as the box reads it.
struct HostFrame
{
    quint8 cmd = 0;
    QByteArray payload;
    // The frame as it went over the line, start bytes to checksum.
    QByteArray wire;
    bool checksum_ok = false;

    quint8 length_byte() const { return quint8(wire.at(3)); }
};

// The frames in bytes the tool wrote, in order, read by the simulated box's
// own decoder: bytes outside a frame are passed over, a frame with a wrong
// checksum is kept and marked.
QVector<HostFrame> host_frames(const QByteArray &bytes);
// Only the frames of that command.
QVector<HostFrame> host_frames(const QByteArray &bytes, quint8 cmd);

#endif
