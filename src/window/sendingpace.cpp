/*
 * Reckons pace from the latest byte count and time alone, so it is an average since the first
 * packet.
 */
#include "window/sendingpace.h"

void SendingPace::start(qint64 total_bytes)
{
    total = total_bytes;
    sent_bytes = 0;
    last_msec = 0;
}

void SendingPace::sent(qint64 bytes, qint64 at_msec)
{
    // Capped at the total so that the bytes left never turn negative.
    sent_bytes = qMin(bytes, total);
    last_msec = at_msec;
}

qint64 SendingPace::bytes_per_second() const
{
    return last_msec > 0 ? sent_bytes * 1000 / last_msec : 0;
}

qint64 SendingPace::seconds_left() const
{
    const qint64 pace = bytes_per_second();
    if (pace <= 0)
        return -1;
    // Rounds up: 1000 bytes left at 300 a second give 4.
    return (total - sent_bytes + pace - 1) / pace;
}

bool SendingPace::crawls() const
{
    return is_known() && bytes_per_second() * kCrawlDivisor < kLineBytesPerSecond;
}
