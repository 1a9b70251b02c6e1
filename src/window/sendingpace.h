#ifndef SENDINGPACE_H
#define SENDINGPACE_H

#include <QtGlobal>

// How fast a package goes out to the box: its bytes per second since the
// first packet, the seconds left at that pace, and whether it crawls, far
// below what the serial line carries (a cable, a hub or another program on
// the port then holds it up). Times are handed in, so it keeps no clock.
class SendingPace
{
public:
    // 115200 baud at ten bits a byte (start, eight data bits, stop).
    static constexpr qint64 kLineBytesPerSecond = 11520;
    // A pace below the line's divided by this crawls.
    static constexpr int kCrawlDivisor = 10;
    // The pace is told once the package has gone out this long.
    static constexpr qint64 kKnownAfterMsec = 3000;

    // A new package of total_bytes starts going out.
    void start(qint64 total_bytes);
    // So many bytes had gone out at_msec after the first packet.
    void sent(qint64 bytes, qint64 at_msec);

    bool is_known() const { return total > 0 && last_msec >= kKnownAfterMsec; }
    qint64 bytes_per_second() const;
    // Whole seconds left at the pace so far, rounded up.
    qint64 seconds_left() const;
    bool crawls() const;

private:
    qint64 total = 0;
    qint64 sent_bytes = 0;
    qint64 last_msec = 0;
};

#endif
