// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WIRE6_H
#define ZENTIRO_WIRE6_H

#include <cstddef>

// Byte layout of the IPv6 header and the ICMPv6 messages a probe writes and
// reads; the ICMPv6 header has the fields of the ICMP one (wire.h).
namespace icmp {

constexpr std::size_t ipv6HeaderSize = 40;
constexpr std::size_t ipv6AddressSize = 16;
constexpr unsigned char icmpv6Protocol = 58;
constexpr unsigned char ipv6DefaultHopLimit = 64;

enum Icmpv6Type : unsigned char {
    Destination6UnreachableType = 1,
    Echo6RequestType = 128,
    Echo6ReplyType = 129,
};

// Offsets within an IPv6 header.
constexpr std::size_t ipv6PayloadLengthOffset = 4;
constexpr std::size_t ipv6NextHeaderOffset = 6;
constexpr std::size_t ipv6HopLimitOffset = 7;
constexpr std::size_t ipv6SourceOffset = 8;
constexpr std::size_t ipv6DestinationOffset = 24;

} // namespace icmp

#endif // ZENTIRO_WIRE6_H
