// SPDX-License-Identifier: MIT
#include "probe/icmp/checksum.h"

#include <cstring>

#include "probe/icmp/wire.h"

namespace icmp {

std::uint16_t checksum(const void *buffer, int size)
{
    const auto *bytes = static_cast<const unsigned char *>(buffer);
    std::uint32_t sum = 0;
    while (size > 1) {
        std::uint16_t word;
        std::memcpy(&word, bytes, sizeof word); // the buffer need not be aligned
        sum += word;
        bytes += 2;
        size -= 2;
    }
    if (size == 1)
        sum += *bytes;
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

void storeIcmpChecksum(unsigned char *message, int size)
{
    message[icmpChecksumOffset] = 0;
    message[icmpChecksumOffset + 1] = 0;
    // Summed and stored as host-order words, which gives the wire checksum.
    const std::uint16_t sum = checksum(message, size);
    std::memcpy(message + icmpChecksumOffset, &sum, sizeof sum);
}

} // namespace icmp
