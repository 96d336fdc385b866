// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_KERNELSTAMPS_LINUX_H
#define ZENTIRO_KERNELSTAMPS_LINUX_H

#include <cstdint>

#include <linux/net_tstamp.h>
#include <sys/socket.h>

// What the IPv4 and IPv6 ICMP sockets of Linux share: the kernel's time
// stamps and the socket errors that stand for ICMP errors.
namespace icmp {

// The kernel's software time stamps: when each datagram arrived and, on
// the error queue without the datagram itself, when each request left.
constexpr unsigned timestampFlags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_RX_SOFTWARE
    | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;

// A software stamp of a message, on the wall clock; 0 when it carries none.
std::int64_t wallStampOf(msghdr &message);

// What the kernel makes of an ICMP error on a connected socket (or one with
// IP_RECVERR); the error queue tells who sent it.
bool isIcmpError(int error);

} // namespace icmp

#endif // ZENTIRO_KERNELSTAMPS_LINUX_H
