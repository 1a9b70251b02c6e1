#include "communication.h"

#include "utilities/logentry.h"
#include "protocol.h"
#include "utilities/checksum_xor.h"
#include "utilities/timeout.h"
#include "utilities/uart.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// Bytes of the frame dump in a send entry.
constexpr int kSendDumpBytes = 25;

int received_payload_size(quint8 len)
{
    // The marker is no literal length: it stands for a fixed payload size, and each direction has
    // a constant of its own.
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
    // The header's sum goes in as the starting value, so the XOR runs on over the payload without
    // joining the two in one buffer.
    return Checksum_XOR::get_checksum_XOR_8(frame.payload.constData(), unsigned(frame.payload.size()), header_sum);
}

// Runs the calling thread's events in `loop` until something quits it or
// `msec` pass, sleeping while there is nothing to do. The deadline timer
// runs on the monotonic clock.
void run_events_for(QEventLoop &loop, int msec)
{
    // No events are handled in this case, so a caller that loops on a zero wait would never let
    // bytes in.
    if (msec <= 0)
        return;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(msec);
    loop.exec();
}

// Milliseconds left of an interval that started when `since` was started.
int msec_left(const QElapsedTimer &since, int interval)
{
    // Clamped at zero: an interval of 200 with 250 already elapsed gives 0, not -50.
    return int(qMax<qint64>(0, interval - since.elapsed()));
}

}

QString link_error_name(LinkError error)
{
    switch (error) {
    case LinkError::kTimedOut:
        return QStringLiteral("timed-out");
    case LinkError::kWrongReply:
        return QStringLiteral("wrong-reply");
    case LinkError::kPortGone:
        return QStringLiteral("port-gone");
    case LinkError::kNoPort:
        return QStringLiteral("no-port");
    case LinkError::kNone:
        break;
    }
    return QString();
}

LinkError link_error_of(const QString &name)
{
    const LinkError named[] = {LinkError::kTimedOut, LinkError::kWrongReply, LinkError::kPortGone, LinkError::kNoPort};
    for (const LinkError error : named) {
        if (name == link_error_name(error))
            return error;
    }
    return LinkError::kNone;
}

Communication::Communication(std::unique_ptr<Uart> port)
    : uart(std::move(port))
{
    if (!uart)
        LOG_ENTRY() << "Communication::Communication: uart is null";
}

Communication::~Communication() = default;

bool Communication::is_port_open() const
{
    return uart && uart->is_uart_open();
}

bool Communication::open_port()
{
    if (!uart) {
        LOG_ENTRY() << "uart is not init";
        return false;
    }
    return !stopped && uart->open_uart();
}

void Communication::stop()
{
    // Set before the port closes and the loops quit, so that code woken by either can neither
    // reopen the port nor begin another registered wait.
    stopped = true;
    close_port();
    // Waits can be nested, and an outer loop returns only after the inner one has, so each of them
    // is told to quit.
    for (QEventLoop *wait : qAsConst(waits))
        wait->quit();
}

void Communication::close_port()
{
    if (uart)
        uart->close_uart();
}

void Communication::send(quint8 cmd, const QByteArray &payload)
{
    UartFrame request;
    request.cmd = cmd;
    // Any size other than the long one goes into the length byte itself, so it must fit in one
    // byte and differ from the marker.
    request.len = payload.size() == Protocol::kLongFramePayloadSent ? Protocol::kLongFrameMarker
                                                                     : quint8(payload.size());
    request.payload = payload;
    send_data(&request);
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
    // Cuts the payload to what the length byte announces; a shorter payload is not padded.
    bytes.append(frame->payload.left(sent_payload_size(frame->len)));
    // Covers everything appended so far, start bytes included, so it must be taken before the
    // checksum byte is added.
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
    // The old length and payload may stay: the next frame overwrites the one and clears the other
    // before using them.
    if (reset) {
        frame.cmd = 0;
        state = DecoderState::kHunt;
        payload_count = 0;
        uart->clear_rx_data();
        LOG_ENTRY() << "reset decode";
        return true;
    }
    quint8 byte = 0;
    while (uart->read_byte(byte) == 0) {
        const Step step = decode_byte(byte);
        // Stops at the first finished frame, good or bad, and leaves later bytes in the port for
        // the next call. False therefore means either a damaged frame or no more bytes, which
        // take_reply() tells apart by the bytes still waiting.
        if (step != Step::kNeedMore)
            return step == Step::kFrameGood;
    }
    return false;
}

Communication::Step Communication::decode_byte(quint8 byte)
{
    switch (state) {
    case DecoderState::kHunt:
        if (byte == Protocol::kBoxStartByte) {
            log_frame_start();
            state = DecoderState::kSecondStart;
        }
        return Step::kNeedMore;
    case DecoderState::kSecondStart:
        if (byte == Protocol::kSecondStartByte) {
            state = DecoderState::kCommand;
        } else {
            state = DecoderState::kHunt;
        }
        return Step::kNeedMore;
    case DecoderState::kCommand:
        take_command_byte(byte);
        return Step::kNeedMore;
    case DecoderState::kLength:
        frame.len = byte;
        // A frame without payload goes straight to its checksum.
        state = received_payload_size(byte) == 0 ? DecoderState::kChecksum : DecoderState::kPayload;
        return Step::kNeedMore;
    case DecoderState::kPayload:
        frame.payload.append(char(byte));
        // The count is zero when a payload begins, since the checksum step resets it and no other
        // state raises it.
        if (++payload_count >= received_payload_size(frame.len))
            state = DecoderState::kChecksum;
        return Step::kNeedMore;
    case DecoderState::kChecksum:
        break;
    }
    // Only the checksum state gets here. Good or bad, the decoder returns to hunting, and the
    // frame's contents stay readable until the next accepted command byte.
    const bool good = byte == received_checksum(frame);
    state = DecoderState::kHunt;
    payload_count = 0;
    return good ? Step::kFrameGood : Step::kFrameBad;
}

// Only the replies the box gives start a frame; any other byte sends the
// decoder back to look for a start.
void Communication::take_command_byte(quint8 byte)
{
    if (Protocol::is_accepted_reply_command(byte)) {
        frame.cmd = byte;
        // Payload bytes are appended one by one, so what the previous frame left must go first.
        frame.payload.clear();
        LOG_CONSOLE().noquote() << "state cmd data correct= " + QString::number(byte, 16);
        state = DecoderState::kLength;
    } else {
        LOG_CONSOLE().noquote() << "state cmd data wrong= " + QString::number(byte, 16);
        state = DecoderState::kHunt;
    }
}

void Communication::log_frame_start()
{
    // Runs before the state moves on, so it logs state 1 (kHunt) and the length of the frame
    // before this one.
    LOG_ENTRY() << "state = " << int(state) << " len=" << payload_count << " frame len=" << int(frame.len)
                << " fifo=" << "BB" + uart->get_rx_data().toHex().toUpper();
}

UartFrame Communication::get_frame() const
{
    return frame;
}

void Communication::delay_msec(int msec)
{
    // This loop is not registered in the list of waits, so stop() does not cut it short.
    QEventLoop loop;
    run_events_for(loop, msec);
}

bool Communication::wait_for_bytes(int max_msec)
{
    // Bytes that are already here may announce themselves no further, so they are looked for
    // before sleeping.
    if (uart && uart->get_rx_size() > 0)
        return true;
    QEventLoop loop;
    if (uart)
        connect(uart.get(), &Uart::bytes_received, &loop, &QEventLoop::quit);
    wait_in(loop, max_msec);
    // The loop may have ended through bytes, the timer or stop(), so the buffer is asked again.
    return uart && uart->get_rx_size() > 0;
}

void Communication::pause(int msec)
{
    QEventLoop loop;
    wait_in(loop, msec);
}

void Communication::wait_in(QEventLoop &loop, int msec)
{
    // A quit sent before a loop runs has no effect, so a link that is already stopped must not
    // enter one.
    if (stopped)
        return;
    waits.append(&loop);
    run_events_for(loop, msec);
    // A wait begun by an event handled inside this one has ended by now, so the last entry is this
    // loop; left in the list, it would dangle once the caller returns.
    waits.removeLast();
}

QByteArray Communication::get_raw_rx_data() const
{
    return uart ? uart->get_rx_data() : QByteArray();
}

// The bytes 0x0A and 0xFF give "a-1", and 0x80 gives "-80".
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

bool Communication::take_reply(quint8 cmd, QVector<UartFrame> &passed_over)
{
    // Needs a port, which ask() has checked. Frames of other commands do not end the search, so
    // one call can pass over several before it finds the reply.
    while (true) {
        if (read_data(false)) {
            if (frame.cmd == cmd)
                return true;
            passed_over.append(frame);
        } else if (uart->get_rx_size() == 0) {
            // With bytes left, read_data stopped at a damaged frame; the
            // bytes after it may still hold the reply.
            return false;
        }
    }
}

LinkReply Communication::ask(quint8 cmd, const QByteArray &payload, const TimeOut &deadline, int resend_every_msec,
                             OtherReplies others)
{
    LinkReply reply;
    if (!uart) {
        reply.error = LinkError::kNoPort;
        return reply;
    }
    send(cmd, payload);
    QElapsedTimer since_request;
    since_request.start();
    while (true) {
        const bool found = take_reply(cmd, reply.passed_over);
        // Copied even when nothing was found, so the frame means something only when the error is
        // kNone.
        reply.frame = frame;
        reply.error = found ? LinkError::kNone : why_no_reply(reply, deadline, others);
        // kTimedOut with time left means "not yet"; any other result is final. The port is drained
        // before the deadline is looked at, so a reply that came during the last wait still
        // counts.
        if (reply.error != LinkError::kTimedOut || deadline.is_time_out())
            return reply;
        int wait_msec = deadline.remaining_msec();
        if (resend_every_msec > 0) {
            if (since_request.elapsed() >= resend_every_msec) {
                send(cmd, payload);
                since_request.restart();
            }
            // Sleeps until the nearer of deadline and next resend: with 500 left, a resend
            // interval of 200 and 150 elapsed, it waits 50.
            wait_msec = qMin(wait_msec, msec_left(since_request, resend_every_msec));
        }
        // At least 1, because a wait of 0 would return without handling events.
        wait_for_bytes(qMax(1, wait_msec));
    }
}

// Why a question has no answer yet; kTimedOut while one may still come.
LinkError Communication::why_no_reply(const LinkReply &reply, const TimeOut &deadline, OtherReplies others) const
{
    const bool other_seen = !reply.passed_over.isEmpty();
    // When asking goes on past other frames, they count as a wrong reply only once the deadline
    // has passed; until then a closed port is reported first.
    if (other_seen && (others == OtherReplies::kEndAsking || deadline.is_time_out()))
        return LinkError::kWrongReply;
    if (!uart->is_uart_open())
        return LinkError::kPortGone;
    return LinkError::kTimedOut;
}

QByteArray Communication::run_get_version()
{
    TimeOut deadline;
    deadline.set_time_out_msec(Protocol::kVersionQueryTimeoutMsec);
    // Nothing is reset beforehand, so a frame of another command still waiting in the port ends
    // this query too.
    const LinkReply reply = ask(Protocol::kCmdVersion, QByteArray(), deadline, Protocol::kQueryResendEveryMsec,
                                 OtherReplies::kEndAsking);
    if (!reply.ok())
        return QByteArray();
    const int index = reply.frame.payload.indexOf('V');
    LOG_ENTRY() << reply.frame.payload.toHex();
    // The position of "V" serves the log alone; the caller gets the whole payload and must find
    // the version in it.
    LOG_ENTRY() << "index = " << index << reply.frame.payload.mid(qMax(index, 0), 8);
    return reply.frame.payload;
}

QByteArray Communication::run_get_sn_code()
{
    const LinkReply reply = ask_sn_code();
    // Every failure becomes an empty array, as does a reply without payload; ask_sn_code() keeps
    // them apart.
    return reply.ok() ? reply.frame.payload : QByteArray();
}

LinkReply Communication::ask_sn_code()
{
    if (!uart) {
        LOG_ENTRY() << "uart is null";
        return {LinkError::kNoPort, UartFrame()};
    }
    TimeOut deadline;
    deadline.set_time_out_msec(Protocol::kSnCodeQueryTimeoutMsec);
    // Clears a late answer to an earlier query, which would otherwise be taken for the reply to
    // this one.
    read_data(true);
    const LinkReply reply = ask(Protocol::kCmdSnCode, QByteArray(), deadline, Protocol::kQueryResendEveryMsec);
    for (const UartFrame &other : reply.passed_over)
        LOG_ENTRY() << "frame cmd = " << int(other.cmd) << " payload = " << other.payload.toHex();
    if (reply.ok())
        LOG_ENTRY() << "frame cmd = " << int(reply.frame.cmd) << " payload = " << reply.frame.payload.toHex();
    else
        LOG_ENTRY() << "return false 2";
    return reply;
}
