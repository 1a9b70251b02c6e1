#include "communication.h"

#include "logentry.h"
#include "protocol.h"
#include "utilities/checksum_xor.h"
#include "utilities/uart.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// Bytes of the frame dump in a send entry.
constexpr int kSendDumpBytes = 25;

enum DecoderState {
    kHunt = 1,
    kSecondStart,
    kCommand,
    kLength,
    kPayload,
    kChecksum,
};

// Held once for the thread, because the box's bytes are one stream whoever
// reads them: every link object goes on where the previous one stopped,
// which is why the code queries reset it before they ask. The window talks
// to one box at a time on its one thread, so it has exactly one decoder;
// discovery that probes several ports at once gives each probe a thread,
// and so a decoder, of its own.
struct Decoder
{
    DecoderState state = kHunt;
    int counter = 0;
};

thread_local Decoder decoder;

int received_payload_size(quint8 len)
{
    return len == Protocol::kLongFrameMarker ? Protocol::kLongFramePayloadReceived : len;
}

int sent_payload_size(quint8 len)
{
    return len == Protocol::kLongFrameMarker ? Protocol::kLongFramePayloadSent : len;
}

// The XOR that closes a frame from the box: it covers the start bytes, the
// command, the length byte and the payload.
quint8 received_checksum(const UartFrame &frame)
{
    const char header[] = {char(Protocol::kBoxStartByte), char(Protocol::kSecondStartByte), char(frame.cmd),
                           char(frame.len)};
    const quint8 header_sum = Checksum_XOR::get_checksum_XOR_8(header, sizeof header);
    return Checksum_XOR::get_checksum_XOR_8(frame.payload.constData(), unsigned(frame.payload.size()), header_sum);
}

// Runs the calling thread's events in `loop` until something quits it or
// `msec` pass, sleeping while there is nothing to do. The deadline timer
// runs on the monotonic clock.
void run_events_for(QEventLoop &loop, int msec)
{
    if (msec <= 0)
        return;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(msec);
    loop.exec();
}

}

Communication::Communication(Uart *uart, QObject *parent)
    : QObject(nullptr)
    , uart(uart)
{
    Q_UNUSED(parent)
    if (!uart)
        LOG_ENTRY() << "Communication::Communication: uart is null";
}

int Communication::send_data(const UartFrame *frame)
{
    if (!uart)
        return -1;
    QByteArray bytes;
    bytes.append(char(Protocol::kHostStartByte));
    bytes.append(char(Protocol::kSecondStartByte));
    bytes.append(char(frame->cmd));
    bytes.append(char(frame->len));
    bytes.append(frame->payload.left(sent_payload_size(frame->len)));
    const quint8 checksum = Checksum_XOR::get_checksum_XOR_8(bytes.constData(), unsigned(bytes.size()));
    bytes.append(char(checksum));
    uart->write_data(bytes.constData(), bytes.size());
    LOG_ENTRY() << "send frame xor: " << int(checksum) << "len=" << int(frame->len) << "calc length=" << bytes.size()
                << Qt::endl
                << "send frame is: " << bytes.left(kSendDumpBytes).toHex().toUpper();
    return 0;
}

bool Communication::read_data(bool reset)
{
    if (!uart)
        return false;
    if (reset) {
        frame.cmd = 0;
        decoder = Decoder();
        uart->clear_rx_data();
        LOG_ENTRY() << "reset decode";
        return true;
    }
    quint8 byte = 0;
    while (uart->read_byte(byte) == 0) {
        const Step step = decode_byte(byte);
        if (step != Step::kNeedMore)
            return step == Step::kFrameGood;
    }
    return false;
}

Communication::Step Communication::decode_byte(quint8 byte)
{
    switch (decoder.state) {
    case kHunt:
        if (byte == Protocol::kBoxStartByte) {
            log_frame_start();
            decoder.state = kSecondStart;
        }
        return Step::kNeedMore;
    case kSecondStart:
        if (byte == Protocol::kSecondStartByte) {
            decoder.state = kCommand;
        } else {
            decoder.state = kHunt;
        }
        return Step::kNeedMore;
    case kCommand:
        if (Protocol::is_accepted_reply_command(byte)) {
            frame.cmd = byte;
            frame.payload.clear();
            LOG_CONSOLE().noquote() << "state cmd data correct= " + QString::number(byte, 16);
            decoder.state = kLength;
        } else {
            LOG_CONSOLE().noquote() << "state cmd data wrong= " + QString::number(byte, 16);
            decoder.state = kHunt;
        }
        return Step::kNeedMore;
    case kLength:
        frame.len = byte;
        // A frame without payload goes straight to its checksum.
        decoder.state = received_payload_size(byte) == 0 ? kChecksum : kPayload;
        return Step::kNeedMore;
    case kPayload:
        frame.payload.append(char(byte));
        if (++decoder.counter >= received_payload_size(frame.len))
            decoder.state = kChecksum;
        return Step::kNeedMore;
    case kChecksum:
        break;
    }
    const bool good = byte == received_checksum(frame);
    decoder = Decoder();
    return good ? Step::kFrameGood : Step::kFrameBad;
}

void Communication::log_frame_start()
{
    LOG_ENTRY() << "state = " << int(decoder.state) << " len=" << decoder.counter << " frame len=" << int(frame.len)
                << " fifo=" << "BB" + uart->get_rx_data().toHex().toUpper();
}

UartFrame Communication::get_frame() const
{
    return frame;
}

void Communication::delay_msec(int msec)
{
    QEventLoop loop;
    run_events_for(loop, msec);
}

bool Communication::wait_for_bytes(int max_msec)
{
    if (uart && uart->get_rx_size() > 0)
        return true;
    QEventLoop loop;
    if (uart)
        connect(uart, &Uart::bytes_received, &loop, &QEventLoop::quit);
    run_events_for(loop, max_msec);
    return uart && uart->get_rx_size() > 0;
}

int Communication::com_uart_open()
{
    if (!uart) {
        LOG_ENTRY() << "uart is not init";
        return 2;
    }
    return uart->open_uart() ? 0 : 1;
}

void Communication::com_uart_close()
{
    if (uart)
        uart->close_uart();
}

QByteArray Communication::get_raw_rx_data() const
{
    return uart ? uart->get_rx_data() : QByteArray();
}

QString Communication::bytes_to_hex_string(const char *bytes, quint8 count)
{
    if (!bytes || count == 0)
        return QString();
    QString text;
    for (int i = 0; i < count; ++i) {
        // Written as a signed number: QString::number would print the
        // two's complement of a negative value in hexadecimal.
        const int value = qint8(bytes[i]);
        text += (value < 0 ? QStringLiteral("-") : QString()) + QString::number(qAbs(value), 16);
    }
    return text;
}

QByteArray Communication::run_get_version()
{
    if (!uart)
        return QByteArray();
    query_timeout.set_time_out_msec(Protocol::kVersionQueryTimeoutMsec);
    UartFrame request;
    request.cmd = Protocol::kCmdVersion;
    while (!query_timeout.is_time_out()) {
        send_data(&request);
        delay_msec(Protocol::kQueryReplyPauseMsec);
        if (!read_data(false))
            continue;
        // The decoder keeps no memory of which request a frame answers, so
        // a frame of another kind means the conversation is out of step.
        if (frame.cmd != Protocol::kCmdVersion)
            return QByteArray();
        const int index = frame.payload.indexOf('V');
        LOG_ENTRY() << frame.payload.toHex();
        LOG_ENTRY() << "index = " << index << frame.payload.mid(qMax(index, 0), 8);
        return frame.payload;
    }
    return QByteArray();
}

QByteArray Communication::run_get_sn_code()
{
    if (!uart) {
        LOG_ENTRY() << "uart is null";
        return QByteArray();
    }
    return query_sn_code() ? frame.payload : QByteArray();
}

UartFrame Communication::run_get_sn_code_frame()
{
    if (!uart) {
        LOG_ENTRY() << "uart is null";
        return UartFrame();
    }
    query_sn_code();
    return frame;
}

bool Communication::query_sn_code()
{
    query_timeout.set_time_out_msec(Protocol::kSnCodeQueryTimeoutMsec);
    read_data(true);
    UartFrame request;
    request.cmd = Protocol::kCmdSnCode;
    while (!query_timeout.is_time_out()) {
        send_data(&request);
        delay_msec(Protocol::kQueryReplyPauseMsec);
        if (!read_data(false))
            continue;
        LOG_ENTRY() << "frame cmd = " << int(frame.cmd) << " payload = " << frame.payload.toHex();
        if (frame.cmd == Protocol::kCmdSnCode)
            return true;
    }
    LOG_ENTRY() << "return false 2";
    return false;
}
