// SPDX-License-Identifier: MIT
#include "probe/ipv4text.h"

#include <cstring>

namespace icmp {

bool parseIpv4(const char *text, std::size_t length, std::uint32_t *address)
{
    unsigned char octets[4];
    std::size_t position = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (position >= length || text[position] != '.')
                return false;
            ++position;
        }
        const std::size_t start = position;
        unsigned value = 0;
        while (position < length && text[position] >= '0' && text[position] <= '9') {
            value = value * 10 + unsigned(text[position] - '0');
            // Checked at every digit, so value never exceeds 2559 and a long run of digits cannot
            // overflow it.
            if (value > 255)
                return false;
            ++position;
        }
        // No digit was read, as in "1..2.3" or an empty text.
        if (position == start)
            return false;
        octets[part] = static_cast<unsigned char>(value);
    }
    if (position != length)
        return false;
    // The octets are in text order, which is network order in memory on a host of either
    // endianness. *address is untouched until the whole text has passed.
    std::memcpy(address, octets, sizeof octets);
    return true;
}

std::string formatIpv4(std::uint32_t address)
{
    unsigned char octets[4];
    // The reverse of parseIpv4's copy: the first byte in memory prints first.
    std::memcpy(octets, &address, sizeof octets);
    std::string text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0)
            text += '.';
        text += std::to_string(octets[part]);
    }
    return text;
}

} // namespace icmp
