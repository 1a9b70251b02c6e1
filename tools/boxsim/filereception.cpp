/*
 * Collects a file that arrives in numbered packets, using the packet list itself as the progress
 * counter: the next place is one more than the packets kept. begin() empties the list, take() adds
 * to it or replaces a recent entry, and content() joins what is there, cut at the announced size.
 */
#include "filereception.h"

#include "process/protocol.h"

namespace {

// How far back the tool's resend may reach.
constexpr int kRepeatWindow = 2;

}

void FileReception::begin(const QString &name, quint32 size)
{
    begun = true;
    file_name = name;
    expected_size = size;
    packets.clear();
}

FileReception::Packet FileReception::take(quint8 number, const QByteArray &data, int *index)
{
    if (!begun || data.size() != Protocol::kPacketDataSize)
        return Packet::out_of_sequence;
    if (is_next(number, index)) {
        packets.append(data);
        return Packet::taken;
    }
    const int next = packets.size() + 1;
    for (int back = 1; back <= kRepeatWindow && next - back >= 1; ++back) {
        // The line carries only eight bits of the count. With 256 packets kept, next is 257 and
        // number 0 means packet 256, one step back.
        if (number == quint8(next - back)) {
            packets[next - back - 1] = data;
            *index = next - back;
            return Packet::repeated;
        }
    }
    return Packet::out_of_sequence;
}

bool FileReception::is_next(quint8 number, int *index) const
{
    const int next = packets.size() + 1;
    if (!begun || is_complete() || number != quint8(next))
        return false;
    *index = next;
    return true;
}

bool FileReception::is_complete() const
{
    // An announced size of 0 is complete at once, so take() then refuses every packet.
    return begun && qint64(packets.size()) * Protocol::kPacketDataSize >= qint64(expected_size);
}

QByteArray FileReception::content() const
{
    QByteArray whole;
    whole.reserve(packets.size() * Protocol::kPacketDataSize);
    for (const QByteArray &packet : packets)
        whole.append(packet);
    return whole.left(int(expected_size));
}
