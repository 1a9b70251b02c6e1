#ifndef COMMUNICATION_H
#define COMMUNICATION_H

#include "uartframe.h"
#include "utilities/timeout.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class Uart;

// Frames over one port: sends them, decodes the box's bytes into them, and
// asks a box who it is. The decoder's progress is shared by every object in
// the thread, so only one conversation per thread may be decoded at a time.
class Communication : public QObject
{
    Q_OBJECT

public:
    // The wrapper is not owned and may be null; the parent is ignored
    // because whoever creates a link object deletes it.
    explicit Communication(Uart *uart, QObject *parent = nullptr);

    // 0 when handed to the port, -1 without one.
    int send_data(const UartFrame *frame);
    // reset: forget any partial frame and every waiting byte. Otherwise
    // true exactly when a complete frame with a good checksum was just
    // decoded into the current frame.
    bool read_data(bool reset);
    UartFrame get_frame() const;

    // Waits while the thread's events (serial bytes, timers, repaints) are
    // handled, sleeping whenever there are none.
    static void delay_msec(int msec);
    // Like delay_msec, but ends as soon as received bytes are waiting.
    // True when there are bytes to decode.
    bool wait_for_bytes(int max_msec);

    // 0 open, 1 failed to open, 2 no port wrapper.
    int com_uart_open();
    void com_uart_close();
    QByteArray get_raw_rx_data() const;
    // Each byte as a signed number in lower-case hex, unpadded and unseparated.
    static QString bytes_to_hex_string(const char *bytes, quint8 count);

    // Empty on failure.
    QByteArray run_get_version();
    QByteArray run_get_sn_code();
    // Success is told by cmd 0xA5 only; otherwise the current frame as it stands.
    UartFrame run_get_sn_code_frame();

private:
    enum class Step { kNeedMore, kFrameGood, kFrameBad };

    Step decode_byte(quint8 byte);
    void log_frame_start();
    bool query_sn_code();

    Uart *uart;
    TimeOut query_timeout;
    UartFrame frame;
};

#endif
