#ifndef UART_H
#define UART_H

#include "portlock.h"
#include "portrefusal.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>

#include <memory>

// One serial port and the bytes received from it. It moves bytes and knows
// nothing of frames: the port's own buffer is drained into the receive
// buffer as bytes arrive, and readers take them from its front.
class Uart : public QObject
{
    Q_OBJECT

public:
    // A serial port's open takes milliseconds, a USB adapter's driver at most a
    // fraction of a second; one that has not returned by then never will.
    static constexpr int kOpenDeadlineMsec = 3000;

    // Opens the port at once with the box's line settings (serialline.h),
    // for this wrapper alone; a port that cannot be opened leaves a closed
    // wrapper that accepts writes and delivers nothing (open_refusal() says
    // whether another program holds it or this user may not open it).
    explicit Uart(const QString &port_name);
    ~Uart() override;

    // The ports the system lists (minus the built-in communications port),
    // followed by the ports named with set_named_ports.
    static QStringList get_uart_list();
    // The ports the system lists, minus the built-in communications port,
    // with what the system knows of each (description, maker, USB ids).
    static QList<QSerialPortInfo> listed_ports();
    // The names of the ports the system lists now, without the log lines of
    // listed_ports(), for a watch that looks often.
    static QStringList present_port_names();
    // Ports the system does not list (pseudo-terminals, network bridges)
    // that should still be offered.
    static void set_named_ports(const QStringList &names);
    // Ports never to be probed or opened (the settings' [app] ban_ports):
    // no list offers them and opening one is refused as banned.
    static void set_banned_ports(const QStringList &names);
    static bool is_banned(const QString &name);

    bool open_uart();
    // Why the last open failed, when another program holds the port, this
    // user may not open it, its open never returns or the settings ban it;
    // no refusal after a successful open. Every open is bounded: one that has
    // not returned after a few seconds leaves the port closed and refused as
    // one that does not open (PortOpenTrial).
    PortRefusal open_refusal() const { return refusal; }
    // The port's own words for its last failure (an open that failed, a
    // device that went away, a write that failed), as the system gave them;
    // empty after a successful open and until something fails.
    QString last_error_text() const { return last_error; }
    void close_uart();
    bool is_uart_open() const;
    // Holds the box itself, by the identity it answered with (its model and
    // serial number), until the wrapper is destroyed: no run reaching it by
    // another name may then drive it. False, with open_refusal() naming the
    // run that holds it, when another run does; an empty identity holds nothing.
    bool hold_box(const QString &identity);

    // Always 1: a failed write shows up as a missing answer, not here.
    int write_data(const char *data, int length);

    int get_rx_size() const;
    // 0 and the first byte taken from the buffer, or -1 (byte untouched).
    int read_byte(quint8 &byte);
    QByteArray get_rx_data() const;
    void clear_rx_data();
    // Bytes that reached the tool some other way than through this port (a
    // recorded conversation being replayed, a fuzzer's input); readers take
    // them exactly as if the port had just delivered them.
    void append_rx_data(const QByteArray &bytes);

signals:
    // Emitted after new bytes were appended, and when the port closed on an
    // error, so that a wait for an answer can end as soon as there is
    // something to look at instead of sleeping out its poll step.
    void bytes_received();

public slots:
    void do_uart_ready_read();
    void do_uart_error(QSerialPort::SerialPortError error);

private:
    void apply_line_settings();
    bool open_exclusively();
    bool take_device_lock();
    bool open_returns();
    void refuse_as_held(const PortLock &lock);
    // Reads on a timer as well when K7Q2_READ_PORT_EVERY_MSEC asks for it
    // (a work-around for Wine, see uart.cpp).
    void start_read_timer();
    void append_available_bytes();
    void close_after_error();
    void keep_error_text(QSerialPort::SerialPortError error);

    QSerialPort port;
    // Held from the first open until the wrapper is destroyed, across every
    // close and reopen in between.
    PortLock run_lock;
    // The device the port resolves to, while it is open.
    std::unique_ptr<PortLock> device_lock;
    // The box, once it has told who it is.
    std::unique_ptr<PortLock> box_lock;
    QByteArray rx_buffer;
    // How many bytes at the front of rx_buffer were taken already.
    int rx_read = 0;
    PortRefusal refusal;
    QString last_error;
};

#endif
