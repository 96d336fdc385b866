// SPDX-License-Identifier: MIT
#include "probe/icmp/ipv6text.h"

#include <cstdio>
#include <cstring>

namespace icmp {
namespace {
constexpr int groups = 8;
constexpr int groupTextSize = 6;
constexpr int maxGroupDigits = 4;
constexpr int ipv4Bytes = 4;
constexpr unsigned maxOctet = 255;

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Dotted IPv4 in [text, end) into four bytes: plain decimal, no leading zeros.
bool readDotted(const char16_t *text, const char16_t *end, unsigned char *out)
{
    int part = 0;
    while (part < ipv4Bytes) {
        const char16_t *start = text;
        unsigned value = 0;
        while (text < end && *text >= u'0' && *text <= u'9' && text - start < 3)
            value = value * 10 + unsigned(*text++ - u'0');
        // A fourth digit is left unread, so it fails the dot check below or the final end check;
        // "01" fails here for its leading zero.
        if (text == start || value > maxOctet || (text - start > 1 && *start == u'0'))
            return false;
        out[part++] = static_cast<unsigned char>(value);
        if (part < ipv4Bytes && (text == end || *text++ != u'.'))
            return false;
    }
    return text == end;
}
} // namespace

bool readIpv6Text(const char16_t *text, std::size_t length, unsigned char (&bytes)[16])
{
    const char16_t *at = text;
    const char16_t *const end = text + length;
    unsigned char words[16] = {};
    int filled = 0;   // bytes read
    int gap = -1;     // where "::" stands, in bytes
    if (end - at >= 2 && at[0] == u':' && at[1] == u':') {
        gap = 0;
        at += 2;
    } else if (at < end && *at == u':') {
        return false;
    }
    while (at < end) {
        const char16_t *start = at;
        unsigned value = 0;
        // Reads up to five digits so that an overlong group is noticed rather than split; if a dot
        // follows, the digits are read again from start as decimal.
        while (at < end && hexValue(*at) >= 0 && at - start < maxGroupDigits + 1)
            value = value << 4 | unsigned(hexValue(*at++));
        if (at < end && *at == u'.') {
            if (filled > 16 - ipv4Bytes || !readDotted(start, end, words + filled))
                return false;
            filled += ipv4Bytes;
            at = end;
            break;
        }
        if (at == start || at - start > maxGroupDigits || filled >= 16)
            return false;
        words[filled++] = static_cast<unsigned char>(value >> 8);
        words[filled++] = static_cast<unsigned char>(value & 0xFF);
        if (at == end)
            break;
        if (*at++ != u':')
            return false;
        if (at < end && *at == u':') {
            if (gap >= 0)
                return false;
            gap = filled;
            ++at;
        } else if (at == end) {
            return false;
        }
    }
    // Without "::" all 16 bytes must be there; with it at most 14, so that it stands for at least
    // one zero group.
    if (gap < 0 ? filled != 16 : filled > 14)
        return false;
    // "::1" has gap 0 and filled 2, so moved is 2 and the bytes 0 and 1 land at 14 and 15; without
    // a gap nothing moves.
    const int moved = filled - (gap < 0 ? filled : gap);
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, words, std::size_t(filled - moved));
    std::memcpy(bytes + 16 - moved, words + filled - moved, std::size_t(moved));
    return true;
}

std::string formatIpv6(const Ipv6Address &address)
{
    unsigned values[groups];
    for (int i = 0; i < groups; ++i)
        values[i] = unsigned(address.bytes[2 * i]) << 8 | address.bytes[2 * i + 1];
    // The longest run of two or more zero groups, the first of equals, is "::".
    int bestStart = -1;
    // Starting at 1 keeps a lone zero group written as "0".
    int bestLength = 1;
    for (int i = 0; i < groups;) {
        int end = i;
        while (end < groups && values[end] == 0)
            ++end;
        if (end - i > bestLength) {
            bestStart = i;
            bestLength = end - i;
        }
        i = end > i ? end : i + 1;
    }
    std::string text;
    for (int i = 0; i < groups; ++i) {
        if (i == bestStart) {
            text += "::";
            // The loop's own step adds the last one.
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        char group[groupTextSize];
        std::snprintf(group, sizeof group, "%x", values[i]);
        text += group;
    }
    return text;
}

} // namespace icmp
