/*
 * Folds the bytes into `start` one after another, so a length of zero returns `start` itself,
 * while a null pointer returns 0 whatever `start` was.
 */
#include "checksum_xor.h"

#include "utilities/logentry.h"

quint8 Checksum_XOR::get_checksum_XOR_8(const char *data, unsigned length, quint8 start)
{
    if (!data) {
        LOG_ENTRY() << "Checksum_XOR::get_checksum_XOR_8: data is NULL";
        return 0;
    }
    quint8 checksum = start;
    for (unsigned i = 0; i < length; ++i)
        checksum ^= quint8(data[i]);
    return checksum;
}
