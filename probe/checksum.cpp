/*
 * Adds the buffer up as 16-bit words in a wider sum, folds the carries back in and returns the
 * complement.
 */
#include "probe/checksum.h"

#include <cstring>

quint16 checksum(const void *buffer, int size)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    quint32 sum = 0;
    while (size > 1) {
        quint16 word;
        std::memcpy(&word, bytes, sizeof word); // the buffer need not be aligned
        sum += word;
        bytes += 2;
        size -= 2;
    }
    if (size == 1)
        sum += *bytes;
    sum = (sum >> 16) + (sum & 0xFFFF);
    // The first fold can carry again: 0x1FFFF becomes 0x10000, and this makes its low half 1.
    sum += sum >> 16;
    return static_cast<quint16>(~sum & 0xFFFF);
}
