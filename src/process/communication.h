#ifndef COMMUNICATION_H
#define COMMUNICATION_H

#include "uartframe.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>

class QEventLoop;
class TimeOut;
class Uart;

// Why a question put to the box got no answer.
enum class LinkError {
    kNone,
    kTimedOut,    // nothing came back before the deadline
    kWrongReply,  // only frames answering other commands came back
    kPortGone,    // the port closed (the box went away) or never opened
    kNoPort,      // the link has no port at all
};

// The name a LinkError is written down as ("timed-out", "wrong-reply",
// "port-gone", "no-port"); empty for kNone.
QString link_error_name(LinkError error);
// The LinkError a name stands for; kNone for an empty or unknown one.
LinkError link_error_of(const QString &name);

// What a question does with a frame that answers another command: pass over
// it and wait on, or end at once with LinkError::kWrongReply (the
// conversation is out of step).
enum class OtherReplies { kPassOver, kEndAsking };

// The answer to one question: the reply frame when `error` is kNone.
struct LinkReply
{
    LinkError error = LinkError::kTimedOut;
    UartFrame frame;
    // Frames answering other commands that came first, in order.
    QVector<UartFrame> passed_over;

    bool ok() const { return error == LinkError::kNone; }
};

// The link to one box: it owns the box's port and its own frame decoder,
// sends frames, decodes the box's bytes into frames, and asks the box
// questions. Nothing in it is shared with another link, so boxes on other
// ports (and threads) never see each other's frames.
class Communication : public QObject
{
    Q_OBJECT

public:
    // The link owns the port; a null port gives a link whose questions end
    // with LinkError::kNoPort.
    explicit Communication(std::unique_ptr<Uart> port);
    ~Communication() override;

    Uart *port() const { return uart.get(); }
    bool is_port_open() const;
    // Opens the port again after it was closed; true when it is open. A
    // stopped link opens nothing.
    bool open_port();
    void close_port();
    // Ends the link's use: the port closes, a wait under way ends at once,
    // and every later question ends as if the port were gone.
    void stop();
    bool is_stopped() const { return stopped; }

    // Sends `cmd` with `payload`; a payload of a whole packet goes as a long
    // frame. Nothing happens without a port.
    void send(quint8 cmd, const QByteArray &payload);
    // 0 when handed to the port, -1 without one.
    int send_data(const UartFrame *frame);
    // reset: forget any partial frame and every waiting byte. Otherwise
    // true exactly when a complete frame with a good checksum was just
    // decoded into the current frame.
    bool read_data(bool reset);
    UartFrame get_frame() const;

    // Sends `cmd` with `payload` and waits until the deadline for the box's
    // frame of the same command, sending the question again every
    // `resend_every_msec` while none came (0: once). The wait wakes as soon
    // as bytes arrive and ends at once when the port goes away.
    LinkReply ask(quint8 cmd, const QByteArray &payload, const TimeOut &deadline, int resend_every_msec = 0,
                  OtherReplies others = OtherReplies::kPassOver);

    // Waits while the thread's events (serial bytes, timers, repaints) are
    // handled, sleeping whenever there are none.
    static void delay_msec(int msec);
    // Like delay_msec, but ends as soon as received bytes are waiting.
    // True when there are bytes to decode.
    bool wait_for_bytes(int max_msec);
    // Like delay_msec, but ends at once when the link is stopped.
    void pause(int msec);

    QByteArray get_raw_rx_data() const;
    // Each byte as a signed number in lower-case hex, unpadded and unseparated.
    static QString bytes_to_hex_string(const char *bytes, quint8 count);

    // The box's answers to the version query and the serial-number code
    // query; empty when none came in time. The version query ends at the
    // first frame of another kind: the box is out of step.
    QByteArray run_get_version();
    QByteArray run_get_sn_code();
    // The serial-number code query, which forgets whatever the box sent
    // before it asks.
    LinkReply ask_sn_code();

private:
    enum class Step { kNeedMore, kFrameGood, kFrameBad };
    enum class DecoderState { kHunt = 1, kSecondStart, kCommand, kLength, kPayload, kChecksum };

    Step decode_byte(quint8 byte);
    void take_command_byte(quint8 byte);
    void log_frame_start();
    // Decodes what is waiting until a frame of `cmd` is found; true then.
    // Frames of other commands are added to `passed_over`.
    bool take_reply(quint8 cmd, QVector<UartFrame> &passed_over);
    LinkError why_no_reply(const LinkReply &reply, const TimeOut &deadline, OtherReplies others) const;

    void wait_in(QEventLoop &loop, int msec);

    std::unique_ptr<Uart> uart;
    // The waits under way, innermost last; stop() ends them all.
    QVector<QEventLoop *> waits;
    bool stopped = false;
    DecoderState state = DecoderState::kHunt;
    int payload_count = 0;
    UartFrame frame;
};

#endif
