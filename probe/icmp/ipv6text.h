// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_IPV6TEXT_H
#define ZENTIRO_IPV6TEXT_H

#include <string>

#include "probe/icmp/icmpplatform.h"

namespace icmp {

// The address in its short form (RFC 5952), without the zone.
std::string formatIpv6(const Ipv6Address &address);

} // namespace icmp

#endif // ZENTIRO_IPV6TEXT_H
