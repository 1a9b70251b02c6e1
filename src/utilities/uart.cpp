#include "uart.h"

#include "utilities/logentry.h"
#include "porthold.h"
#include "portnames.h"
#include "portopentrial.h"
#include "serialline.h"

#include <QSignalBlocker>
#include <QTimer>

namespace {

// Small enough that the port hands bytes over in little bursts as they come.
constexpr qint64 kPortReadBufferSize = 64;
constexpr int kWriteWaitMsec = 20;
// A work-around for Wine, whose serial ports never signal received bytes to
// Qt (the bytes are there, but the wait for them never completes): when this
// variable holds a number of milliseconds, the port is also read on a timer
// of that period. Off unless set; a real Windows or Linux never needs it.
const char kReadEveryMsecVariable[] = "K7Q2_READ_PORT_EVERY_MSEC";

// The period the variable asks for, or 0 when it asks for none.
int read_timer_period()
{
    bool valid = false;
    const int period = qEnvironmentVariableIntValue(kReadEveryMsecVariable, &valid);
    return valid && period > 0 ? period : 0;
}

QStringList &named_ports()
{
    static QStringList names;
    return names;
}

// Set once at start, before any port is looked at; read from probe threads.
QStringList &banned_ports()
{
    static QStringList names;
    return names;
}

}

Uart::Uart(const QString &port_name)
    : run_lock(port_name)
{
    port.setPortName(PortNames::normalized(port_name));
    port.setReadBufferSize(kPortReadBufferSize);
    apply_line_settings();
    if (open_exclusively()) {
        LOG_ENTRY() << "port" << port_name << "open succeed";
    } else {
        LOG_ENTRY() << "port" << port_name << "open faild error msg:" << int(port.error()) << port.errorString();
        open_exclusively();
        port.clear();
        if (refusal.is_refused())
            LOG_ENTRY() << refusal.text();
    }
    connect(&port, &QSerialPort::readyRead, this, &Uart::do_uart_ready_read);
    connect(&port, &QSerialPort::errorOccurred, this, &Uart::do_uart_error);
    start_read_timer();
}

Uart::~Uart()
{
    if (port.isOpen())
        port.close();
    LOG_ENTRY() << "close uart com" << port.portName();
}

QStringList Uart::get_uart_list()
{
    QStringList names;
    for (const QSerialPortInfo &info : listed_ports())
        names << info.portName();
    for (const QString &name : qAsConst(named_ports())) {
        if (!is_banned(name))
            names << name;
    }
    return names;
}

QList<QSerialPortInfo> Uart::listed_ports()
{
    QList<QSerialPortInfo> usable;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        LOG_ENTRY() << "name:" << info.portName() << "Description:" << info.description()
                    << "Manufacturer:" << info.manufacturer() << "Serial Number:" << info.serialNumber()
                    << "System Location" << info.systemLocation();
        if (!PortNames::is_built_in_port(info.description()) && !is_banned(info.portName()))
            usable << info;
    }
    return usable;
}

QStringList Uart::present_port_names()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (!PortNames::is_built_in_port(info.description()) && !is_banned(info.portName()))
            names << info.portName();
    }
    return names;
}

void Uart::set_named_ports(const QStringList &names)
{
    named_ports().clear();
    for (const QString &name : names)
        named_ports() << PortNames::normalized(name);
}

void Uart::set_banned_ports(const QStringList &names)
{
    banned_ports().clear();
    for (const QString &name : names) {
        if (!name.trimmed().isEmpty())
            banned_ports() << PortNames::normalized(name.trimmed());
    }
}

bool Uart::is_banned(const QString &name)
{
    return banned_ports().contains(PortNames::normalized(name));
}

bool Uart::open_uart()
{
    apply_line_settings();
    const bool opened = open_exclusively();
    if (opened)
        LOG_ENTRY() << "comport" << port.portName() << "open succeed";
    else
        LOG_ENTRY() << "comport" << port.portName() << "open faild error No:" << int(port.error())
                    << "error msg:" << port.errorString();
    if (refusal.is_refused())
        LOG_ENTRY() << refusal.text();
    LOG_ENTRY() << "uart open flag is" << (opened ? "true" : "false");
    return opened;
}

// Two runs must never drive one box. QSerialPort takes a lock file named
// after the path it was given and puts the terminal in exclusive mode, but
// another path to the same device (a /dev/serial/by-id link) has another
// lock file, and root passes the exclusive mode; a lock on the open device
// itself holds against both.
//
// A run holds its port's lock from the first open on (PortLock), so that no
// other run takes the box while the port is closed for its reboot; the lock
// is looked at before the device, which may be gone just then.
bool Uart::open_exclusively()
{
    refusal = PortRefusal();
    if (is_banned(port.portName())) {
        refusal = PortRefusal(PortRefusal::kBanned, port.portName());
        last_error = refusal.text();
        return false;
    }
    const bool held_before = run_lock.is_held();
    if (!run_lock.take()) {
        refuse_as_held(run_lock);
        return false;
    }
    bool opened = take_device_lock() && open_returns();
    if (opened && !port.open(QIODevice::ReadWrite)) {
        refusal = PortRefusal::of_failed_open(port);
        last_error = port.errorString();
        opened = false;
    } else if (opened && !PortHold::take(port, &last_error)) {
        port.close();
        refusal = PortRefusal(PortRefusal::kHeld, port.portName(), last_error);
        opened = false;
    }
    if (!opened) {
        device_lock.reset();
        if (!held_before)
            run_lock.release();
        return false;
    }
    last_error.clear();
    return true;
}

// Before the device is opened, so that a run holding it through another
// name is named rather than met as a device that will not open.
bool Uart::take_device_lock()
{
    const QString device = PortLock::device_of(PortNames::unix_device_path(port.portName()));
    if (device.isEmpty())
        return true;
    device_lock = std::make_unique<PortLock>(PortLock::Kind::kDevice, device);
    if (device_lock->take())
        return true;
    refuse_as_held(*device_lock);
    return false;
}

// The device is opened once where a deadline can end the wait; only when
// that open returned is the port itself opened.
bool Uart::open_returns()
{
    if (PortOpenTrial::try_open(port.portName(), kOpenDeadlineMsec) == PortOpenTrial::kReturned)
        return true;
    last_error = QStringLiteral("the system's open of it did not return within %1 s").arg(kOpenDeadlineMsec / 1000);
    refusal = PortRefusal(PortRefusal::kDoesNotOpen, port.portName(), last_error);
    return false;
}

bool Uart::hold_box(const QString &identity)
{
    if (identity.isEmpty() || box_lock)
        return true;
    auto lock = std::make_unique<PortLock>(PortLock::Kind::kBox, identity);
    if (!lock->take()) {
        refuse_as_held(*lock);
        LOG_ENTRY() << "the box" << identity << "is held by process" << lock->holder_pid();
        return false;
    }
    box_lock = std::move(lock);
    return true;
}

void Uart::refuse_as_held(const PortLock &lock)
{
    last_error = QStringLiteral("lock %1 held by process %2").arg(lock.path()).arg(lock.holder_pid());
    refusal = PortRefusal(PortRefusal::kHeld, port.portName(), last_error, lock.holder_pid());
}

void Uart::apply_line_settings()
{
    port.setBaudRate(SerialLine::kBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

void Uart::close_uart()
{
    port.close();
    device_lock.reset();
}

bool Uart::is_uart_open() const
{
    return port.isOpen();
}

int Uart::write_data(const char *data, int length)
{
    // A closed port swallows the bytes quietly, as an unplugged cable would.
    if (port.isOpen()) {
        port.write(data, length);
        port.waitForBytesWritten(kWriteWaitMsec);
    }
    return 1;
}

int Uart::get_rx_size() const
{
    return int(rx_buffer.size()) - rx_read;
}

// Bytes are taken from the front by moving an index; the taken ones are
// dropped only once they are half the buffer, so taking a reply byte by byte
// costs no more than receiving it.
int Uart::read_byte(quint8 &byte)
{
    const int size = int(rx_buffer.size());
    if (rx_read >= size)
        return -1;
    byte = quint8(rx_buffer.at(rx_read++));
    if (rx_read == size) {
        rx_buffer.clear();
        rx_read = 0;
    } else if (rx_read > size / 2) {
        rx_buffer.remove(0, rx_read);
        rx_read = 0;
    }
    return 0;
}

QByteArray Uart::get_rx_data() const
{
    return rx_buffer.mid(rx_read);
}

void Uart::clear_rx_data()
{
    rx_buffer.clear();
    rx_read = 0;
}

void Uart::append_rx_data(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    rx_buffer.append(bytes);
    emit bytes_received();
}

void Uart::start_read_timer()
{
    const int period = read_timer_period();
    if (period == 0)
        return;
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Uart::do_uart_ready_read);
    timer->start(period);
}

void Uart::do_uart_ready_read()
{
    if (port.isOpen())
        append_available_bytes();
}

void Uart::append_available_bytes()
{
    append_rx_data(port.readAll());
}

void Uart::do_uart_error(QSerialPort::SerialPortError error)
{
    keep_error_text(error);
    switch (error) {
    case QSerialPort::ResourceError:
        LOG_ENTRY() << "ResourceError 串口被拔出!";
        close_after_error();
        break;
    case QSerialPort::ReadError:
        // What a pseudo-terminal (and some USB adapters) reports once the
        // other end is gone. The port would report it again on every turn
        // of the event loop, so it is closed like an unplugged one.
        LOG_ENTRY() << "ReadError 串口对端已断开!";
        close_after_error();
        break;
    default:
        break;
    }
}

// A write that did not finish within its short wait, or an operation on
// a port already closed, is no failure of the port itself.
void Uart::keep_error_text(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError && error != QSerialPort::NotOpenError)
        last_error = port.errorString();
}

void Uart::close_after_error()
{
    {
        // Flushing a port whose device is gone fails and reports one more
        // error, which would bring us straight back here.
        const QSignalBlocker quiet(port);
        port.clear();
    }
    port.close();
    device_lock.reset();
    emit bytes_received();
}
