#ifndef HOSTFRAMEDECODER_H
#define HOSTFRAMEDECODER_H

#include <QByteArray>
#include <QtGlobal>

// The box's reading of the line: frames the tool sends (AA DD cmd len payload
// XOR), taken one byte at a time so a frame may arrive in any number of pieces.
// A length byte of 0xCC announces a packet frame of 1026 payload bytes; a
// length of 0 a frame without payload.
class HostFrameDecoder
{
public:
    enum class Step { incomplete, frame, bad_checksum };

    Step push(quint8 byte);
    void reset();

    quint8 cmd() const { return frame_cmd; }
    const QByteArray &payload() const { return frame_payload; }

private:
    enum class State { start, second_start, command, length, payload, checksum };

    quint8 checksum() const;

    State state = State::start;
    quint8 frame_cmd = 0;
    quint8 frame_len = 0;
    int expected = 0;
    QByteArray frame_payload;
};

// The frame the box sends: BB DD cmd len payload XOR. A payload of exactly
// 1024 bytes goes out as a long frame (length byte 0xCC).
QByteArray encode_box_frame(quint8 cmd, const QByteArray &payload);

#endif
