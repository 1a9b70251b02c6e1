/*
 * Turns single bytes from the line into checked frames, and builds the frames that go back. push()
 * walks through start bytes, command, length, payload and checksum; when it returns frame, cmd()
 * and payload() hold the result until the bytes of the next frame overwrite them.
 * encode_box_frame() uses none of that state.
 */
#include "hostframedecoder.h"

#include "process/protocol.h"
#include "utilities/checksum_xor.h"

HostFrameDecoder::Step HostFrameDecoder::push(quint8 byte)
{
    switch (state) {
    case State::start:
        if (byte == Protocol::kHostStartByte)
            state = State::second_start;
        return Step::incomplete;
    case State::second_start:
        // A repeated start byte may be the real beginning, so AA AA DD still opens a frame; any
        // other byte sends the search back to the start.
        if (byte == Protocol::kSecondStartByte)
            state = State::command;
        else
            state = byte == Protocol::kHostStartByte ? State::second_start : State::start;
        return Step::incomplete;
    case State::command:
        frame_cmd = byte;
        state = State::length;
        return Step::incomplete;
    case State::length:
        frame_len = byte;
        expected = byte == Protocol::kLongFrameMarker ? Protocol::kLongFramePayloadSent : byte;
        frame_payload.clear();
        frame_payload.reserve(expected);
        // Without payload the next byte is already the checksum; the payload state would swallow
        // it.
        state = expected == 0 ? State::checksum : State::payload;
        return Step::incomplete;
    case State::payload:
        frame_payload.append(char(byte));
        if (frame_payload.size() == expected)
            state = State::checksum;
        return Step::incomplete;
    case State::checksum:
        // Set before the comparison, so a frame with a bad checksum is dropped whole and the next
        // byte is searched for a new start.
        state = State::start;
        return byte == checksum() ? Step::frame : Step::bad_checksum;
    }
    return Step::incomplete;
}

// The XOR that closes the frame: start bytes, command, length byte and payload.
quint8 HostFrameDecoder::checksum() const
{
    const char header[] = {char(Protocol::kHostStartByte), char(Protocol::kSecondStartByte), char(frame_cmd),
                           char(frame_len)};
    const quint8 header_sum = Checksum_XOR::get_checksum_XOR_8(header, sizeof header);
    // The header's sum is the starting value here, which makes both calls one XOR over the frame.
    return Checksum_XOR::get_checksum_XOR_8(frame_payload.constData(), unsigned(frame_payload.size()), header_sum);
}

void HostFrameDecoder::reset()
{
    state = State::start;
    frame_payload.clear();
}

QByteArray encode_box_frame(quint8 cmd, const QByteArray &payload)
{
    const bool long_frame = payload.size() == Protocol::kLongFramePayloadReceived;
    QByteArray frame;
    frame.reserve(payload.size() + Protocol::kFrameOverhead);
    frame.append(char(Protocol::kBoxStartByte));
    frame.append(char(Protocol::kSecondStartByte));
    frame.append(char(cmd));
    frame.append(char(long_frame ? Protocol::kLongFrameMarker : quint8(payload.size())));
    frame.append(payload);
    // Covers everything appended so far, so it has to be the last step.
    frame.append(char(Checksum_XOR::get_checksum_XOR_8(frame.constData(), unsigned(frame.size()))));
    return frame;
}
