// SPDX-License-Identifier: MIT
#include "probe/icmp/ipv4text.h"

#include <cstring>

namespace icmp {
namespace {
constexpr int partCount = 4;
constexpr unsigned largestOctet = 255;

// White space as the toolkit's number conversion skips it: ASCII tab to
// carriage return, space, and Unicode's space, line and paragraph separators.
bool isSpace(char16_t c)
{
    switch (c) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A);
    }
}

bool isSign(char16_t c)
{
    return c == u'+' || c == u'-' || c == 0x2212; // 0x2212: the minus sign
}

// One part, between dots: its value when it is a number from 0 to 255.
bool readOctet(const char16_t *begin, const char16_t *end, unsigned char *octet)
{
    while (begin != end && isSpace(*begin))
        ++begin;
    while (end != begin && isSpace(end[-1]))
        --end;
    const bool negative = begin != end && isSign(*begin) && *begin != u'+';
    if (begin != end && isSign(*begin))
        ++begin;
    if (begin == end)
        return false;
    unsigned value = 0;
    for (const char16_t *digit = begin; digit != end; ++digit) {
        if (*digit < u'0' || *digit > u'9')
            return false;
        value = value * 10 + unsigned(*digit - u'0');
        if (value > largestOctet)
            return false;
    }
    // Below zero unless it is zero.
    if (negative && value != 0)
        return false;
    *octet = static_cast<unsigned char>(value);
    return true;
}

} // namespace

AddressVerdict checkAddress(const char16_t *text, std::size_t length, std::uint32_t *address)
{
    const char16_t *partStart[partCount + 1];
    int parts = 0;
    partStart[parts++] = text;
    for (std::size_t at = 0; at < length; ++at) {
        if (text[at] != u'.')
            continue;
        if (parts == partCount)
            return AddressVerdict::WrongPartCount;
        partStart[parts++] = text + at + 1;
    }
    if (parts != partCount)
        return AddressVerdict::WrongPartCount;
    partStart[partCount] = text + length + 1; // one past the end, as if a dot followed

    unsigned char octets[partCount];
    for (int part = 0; part < partCount; ++part) {
        if (!readOctet(partStart[part], partStart[part + 1] - 1, &octets[part]))
            return AddressVerdict::BadValue;
    }
    if (address)
        std::memcpy(address, octets, sizeof octets);
    return AddressVerdict::Valid;
}

std::string formatIpv4(std::uint32_t address)
{
    unsigned char octets[4];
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
