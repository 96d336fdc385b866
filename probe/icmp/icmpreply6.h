// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMPREPLY6_H
#define ZENTIRO_ICMPREPLY6_H

#include <cstddef>
#include <cstdint>

#include "probe/icmp/icmpplatform.h"
#include "probe/icmp/icmpreply.h"

namespace icmp {

// An ICMPv6 echo request of size bytes (at least 8), laid out as the IPv4
// one, its checksum left to the system.
void writeEchoRequest6(unsigned char *request, std::size_t size, EchoRequestId id);

// What a received ICMPv6 message (no IPv6 header) means to the probe. The
// system drops damaged ones, so BadChecksum is never the answer; zones are
// not compared.
ReplyKind classifyReply6(const unsigned char *message, std::size_t length,
                         const Ipv6Address &source, const Ipv6Address &destination,
                         EchoRequestId request);

// A destination unreachable with code from target, quoting the IPv6 header
// of the request of requestSize bytes from local and the request's first
// eight bytes; its length, 0 when it does not fit into capacity.
std::size_t writeUnreachable6(unsigned char *message, std::size_t capacity, unsigned char code,
                              const unsigned char *request, std::size_t requestSize,
                              const Ipv6Address &local, const Ipv6Address &target);

} // namespace icmp

#endif // ZENTIRO_ICMPREPLY6_H
