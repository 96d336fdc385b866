// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_IPV6TEXT_H
#define ZENTIRO_IPV6TEXT_H

#include <cstddef>
#include <string>

#include "probe/icmp/icmpplatform.h"

namespace icmp {

// Reads an IPv6 literal without zone from length ASCII characters: groups of
// one to four hex digits, at most one "::", and dotted IPv4 in the last 32
// bits, as inet_pton() reads it. Text in UTF-16, like checkAddress().
bool readIpv6Text(const char16_t *text, std::size_t length, unsigned char (&bytes)[16]);

// The address in its short form (RFC 5952), without the zone.
std::string formatIpv6(const Ipv6Address &address);

} // namespace icmp

#endif // ZENTIRO_IPV6TEXT_H
