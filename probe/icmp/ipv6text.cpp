// SPDX-License-Identifier: MIT
#include "probe/icmp/ipv6text.h"

#include <cstdio>

namespace icmp {
namespace {
constexpr int groups = 8;
constexpr int groupTextSize = 6;
} // namespace

std::string formatIpv6(const Ipv6Address &address)
{
    unsigned values[groups];
    for (int i = 0; i < groups; ++i)
        values[i] = unsigned(address.bytes[2 * i]) << 8 | address.bytes[2 * i + 1];
    // The longest run of two or more zero groups, the first of equals, is "::".
    int bestStart = -1;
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
