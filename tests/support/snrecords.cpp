/*
 * Builds serial-number code records in memory by clearing one and then filling in version bytes
 * and presence flags.
 */
#include "snrecords.h"

#include <cstring>

namespace SnRecords {

void put(quint8 *bytes, const Version &version)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = quint8(version.value(i));
}

SnCodeInfo empty_record()
{
    SnCodeInfo record;
    // Everything starts at 0, so callers set just the fields they need.
    std::memset(&record, 0, sizeof record);
    return record;
}

SnCodeInfo upgraded_record()
{
    SnCodeInfo record = empty_record();
    put(record.tx1_ver, {1, 1, 0, 7});
    put(record.tx2_ver, {1, 1, 0, 7});
    put(record.rx_ver, {1, 2, 0, 7});
    put(record.tx1rtx, {1, 0, 6, 6});
    put(record.tx2rtx, {1, 0, 6, 6});
    put(record.rxrtx, {1, 0, 6, 6});
    record.tx1_flag = record.tx2_flag = record.rx_flag = 1;
    return record;
}

}
