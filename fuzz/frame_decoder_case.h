#ifndef FRAME_DECODER_CASE_H
#define FRAME_DECODER_CASE_H

#include <QByteArray>
#include <QStringList>
#include <memory>

class Communication;

// Runs one stream of received bytes through the frame decoder and tells
// which of its promises broke. The first input byte is the size of the
// pieces the stream arrives in (0: all at once); the rest is the stream.
//
// Promises: every frame the decoder returns lies in the stream exactly as
// received (start bytes, command, length byte, payload, checksum), its
// payload is as long as its length byte says (1024 for the long-frame
// marker), its command is one the box may send and its checksum holds; and
// the stream yields the same frames however it is cut into pieces.
class FrameDecoderCase
{
public:
    FrameDecoderCase();
    ~FrameDecoderCase();

    // Empty when every promise held.
    QStringList run(const QByteArray &input);

private:
    struct Decoded;

    Decoded decode(const QByteArray &stream, int piece_size);
    QStringList check_frame(const QByteArray &stream, const Decoded &decoded, int index) const;

    // A wrapper on no port: the stream is handed to its receive buffer.
    std::unique_ptr<Communication> link;
};

#endif
