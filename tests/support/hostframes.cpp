/*
 * Replays written bytes one at a time through HostFrameDecoder and keeps each finished frame; a
 * frame cut off at the end yields nothing.
 */
#include "hostframes.h"

#include "hostframedecoder.h"
#include "process/protocol.h"

#include <algorithm>

QVector<HostFrame> host_frames(const QByteArray &bytes)
{
    QVector<HostFrame> frames;
    HostFrameDecoder decoder;
    for (int at = 0; at < bytes.size(); ++at) {
        const HostFrameDecoder::Step step = decoder.push(quint8(bytes.at(at)));
        if (step == HostFrameDecoder::Step::incomplete)
            continue;
        const int size = decoder.payload().size() + Protocol::kFrameOverhead;
        // The current byte is the frame's last, so its start is counted back from there: a frame
        // of 8 ending at index 9 is cut from index 2.
        frames.append({decoder.cmd(), decoder.payload(), bytes.mid(at + 1 - size, size),
                       step == HostFrameDecoder::Step::frame});
    }
    return frames;
}

QVector<HostFrame> host_frames(const QByteArray &bytes, quint8 cmd)
{
    QVector<HostFrame> frames = host_frames(bytes);
    frames.erase(std::remove_if(frames.begin(), frames.end(), [cmd](const HostFrame &frame) { return frame.cmd != cmd; }),
                 frames.end());
    return frames;
}
