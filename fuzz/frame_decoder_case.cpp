/*
 * Decodes one fuzz input up to twice, whole and then in pieces, and returns a line of text for
 * each broken promise, so an empty list is a pass. The first pass is checked frame by frame
 * against the stream itself; the second is only compared with the first. Both passes share one
 * link, which is why decode resets it before handing over bytes.
 */
#include "frame_decoder_case.h"

#include "process/communication.h"
#include "process/protocol.h"
#include "utilities/checksum_xor.h"
#include "utilities/serialline.h"
#include "utilities/uart.h"

#include <QVector>

namespace {

// A name no system gives a serial device, so the wrapper never opens one.
const QString kNoPort = QStringLiteral("/nonexistent/k7q2-fuzz-port");

// The marker value stands for a fixed payload size; any other length byte is the size itself.
int payload_size_on_wire(quint8 len)
{
    return len == Protocol::kLongFrameMarker ? Protocol::kLongFramePayloadReceived : len;
}

// Rebuilds the frame from its first start byte to the end of its payload, without the checksum:
// four bytes plus the payload.
QByteArray frame_bytes(const UartFrame &frame)
{
    QByteArray bytes;
    bytes.append(char(Protocol::kBoxStartByte));
    bytes.append(char(Protocol::kSecondStartByte));
    bytes.append(char(frame.cmd));
    bytes.append(char(frame.len));
    bytes.append(frame.payload);
    return bytes;
}

quint8 xor_of(const QByteArray &bytes)
{
    return Checksum_XOR::get_checksum_XOR_8(bytes.constData(), unsigned(bytes.size()));
}

bool same_frame(const UartFrame &a, const UartFrame &b)
{
    return a.cmd == b.cmd && a.len == b.len && a.payload == b.payload;
}

}

// The two lists run in parallel: entry i of both belongs to the same frame.
struct FrameDecoderCase::Decoded
{
    QVector<UartFrame> frames;
    // Where each frame ends in the stream: the index just after its checksum.
    QVector<int> ends;
};

FrameDecoderCase::FrameDecoderCase()
    : link(std::make_unique<Communication>(std::make_unique<Uart>(kNoPort)))
{
}

// Defined here because the header only declares Communication, and unique_ptr needs the complete
// type to delete it.
FrameDecoderCase::~FrameDecoderCase() = default;

QStringList FrameDecoderCase::run(const QByteArray &input)
{
    if (input.isEmpty())
        return {};
    // Read as unsigned, so byte 0xF0 means pieces of 240 bytes, not a negative size.
    const int piece_size = quint8(input.at(0));
    const QByteArray stream = input.mid(1);

    const Decoded whole = decode(stream, 0);
    QStringList broken;
    for (int i = 0; i < whole.frames.size(); ++i)
        broken += check_frame(stream, whole, i);

    if (piece_size > 0) {
        const Decoded pieces = decode(stream, piece_size);
        // The ends are positions in the whole stream, so they must agree for any piece size.
        // Comparing the counts first keeps the loop below within both lists.
        bool same = pieces.frames.size() == whole.frames.size() && pieces.ends == whole.ends;
        for (int i = 0; same && i < whole.frames.size(); ++i)
            same = same_frame(pieces.frames.at(i), whole.frames.at(i));
        if (!same)
            broken << QStringLiteral("pieces of %1 bytes gave %2 frames, the whole stream %3")
                          .arg(piece_size)
                          .arg(pieces.frames.size())
                          .arg(whole.frames.size());
    }
    return broken;
}

// Hands the stream over in pieces (0: all at once) and decodes everything
// waiting after each piece, as the link does between two waits.
FrameDecoderCase::Decoded FrameDecoderCase::decode(const QByteArray &stream, int piece_size)
{
    link->read_data(true);
    Decoded decoded;
    const int step = piece_size > 0 ? piece_size : qMax(1, int(stream.size()));
    int handed = 0;
    while (handed < stream.size()) {
        link->port()->append_rx_data(stream.mid(handed, step));
        handed += qMin(step, int(stream.size()) - handed);
        // A false result means no frame from this call, not an empty buffer, so the loop goes by
        // the bytes waiting. It ends only if read_data keeps taking bytes, even from an incomplete
        // frame.
        while (link->port()->get_rx_size() > 0) {
            if (link->read_data(false)) {
                decoded.frames.append(link->get_frame());
                // Bytes handed over less those still waiting: with 20 handed and 6 waiting, the
                // frame ended at 14.
                decoded.ends.append(handed - link->port()->get_rx_size());
            }
        }
    }
    return decoded;
}

QStringList FrameDecoderCase::check_frame(const QByteArray &stream, const Decoded &decoded, int index) const
{
    const UartFrame &frame = decoded.frames.at(index);
    const int end = decoded.ends.at(index);
    const QString which = QStringLiteral("frame %1 (cmd 0x%2, ending at byte %3): ")
                              .arg(index)
                              .arg(frame.cmd, 2, 16, QLatin1Char('0'))
                              .arg(end);
    QStringList broken;
    if (!Protocol::is_accepted_reply_command(frame.cmd))
        broken << which + QStringLiteral("command the box never sends");
    if (frame.payload.size() != payload_size_on_wire(frame.len))
        broken << which + QStringLiteral("payload of %1 bytes under length byte %2")
                              .arg(frame.payload.size())
                              .arg(frame.len);
    const QByteArray body = frame_bytes(frame);
    // A two-byte payload makes a body of 6; with end 14 it starts at 7 and the checksum is at 13.
    // The checksum is tested only once the body matches, when end - 1 is known to lie in the
    // stream.
    const int start = end - 1 - body.size();
    if (start < 0 || stream.mid(start, body.size()) != body)
        broken << which + QStringLiteral("not the bytes received");
    else if (xor_of(body) != quint8(stream.at(end - 1)))
        broken << which + QStringLiteral("checksum does not hold");
    return broken;
}
