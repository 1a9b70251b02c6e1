#ifndef SERIALLINE_H
#define SERIALLINE_H

#include <QtGlobal>

// How the box's serial line runs: 115200 baud, 8 data bits, no parity, one
// stop bit, no flow control. Every port to a box is opened this way.
namespace SerialLine {

constexpr int kBaudRate = 115200;
constexpr quint8 kDataBits = 8;
constexpr char kParity[] = "N";
constexpr quint8 kStopBits = 1;

}

#endif
