#ifndef CHECKSUM_XOR_H
#define CHECKSUM_XOR_H

#include <QObject>

// The one-byte XOR that closes every frame and checks every package item.
class Checksum_XOR : public QObject
{
    Q_OBJECT

public:
    // XOR of `start` and the first `length` bytes, so that a checksum can be
    // taken piece by piece; 0 (and a log line) for a null pointer.
    static quint8 get_checksum_XOR_8(const char *data, unsigned length, quint8 start = 0);
};

#endif
