// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMPHELPER_WIN_H
#define ZENTIRO_ICMPHELPER_WIN_H

#include <atomic>
#include <memory>

#include "probe/icmp/icmpplatform.h"

namespace icmp {

// The system's ICMP helper (IcmpSendEcho2 of iphlpapi), which sends echo
// requests without administrator rights, behind the socket interface: each
// receive() hands back the outcome of the request as the whole IPv4
// datagram a raw socket would have received, the echo reply carrying the
// identifier and sequence number that were sent, or a destination
// unreachable quoting the request. nullptr on failure, with the error
// number in *error. refused is raised when the system turns the helper
// down for lack of rights, too.
std::unique_ptr<Socket> openHelperSocket(int *error, std::atomic<bool> &refused);

} // namespace icmp

#endif // ZENTIRO_ICMPHELPER_WIN_H
