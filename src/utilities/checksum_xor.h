#ifndef CHECKSUM_XOR_H
#define CHECKSUM_XOR_H

#include <QObject>

// The one-byte XOR that closes every frame.
class Checksum_XOR : public QObject
{
    Q_OBJECT

public:
    // XOR of the first `length` bytes; 0 (and a log line) for a null pointer.
    static quint8 get_checksum_XOR_8(const char *data, unsigned length);
};

#endif
