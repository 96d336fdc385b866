// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMPHELPER6_WIN_H
#define ZENTIRO_ICMPHELPER6_WIN_H

#include <atomic>
#include <memory>

#include "probe/icmp/icmpplatform.h"

namespace icmp {

// The system's IPv6 ICMP helper (Icmp6SendEcho2 of iphlpapi) behind the
// ICMPv6 socket interface, as openHelperSocket() is for IPv4: each receive()
// hands back the outcome of the request as the ICMPv6 message a raw socket
// would have received, the echo reply carrying the identifier and sequence
// number that were sent, or a destination unreachable quoting the request.
std::unique_ptr<Socket6> openHelperSocket6(int *error, std::atomic<bool> &refused);

} // namespace icmp

#endif // ZENTIRO_ICMPHELPER6_WIN_H
