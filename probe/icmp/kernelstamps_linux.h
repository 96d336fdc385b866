// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_KERNELSTAMPS_LINUX_H
#define ZENTIRO_KERNELSTAMPS_LINUX_H

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <sys/socket.h>

#include "probe/icmp/monotonicclock_linux.h"

// What the IPv4 and IPv6 ICMP sockets of Linux share: the kernel's time
// stamps and the socket errors that stand for ICMP errors.
namespace icmp {

// The kernel's software time stamps: when each datagram arrived and, on
// the error queue without the datagram itself, when each request left.
constexpr unsigned timestampFlags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_RX_SOFTWARE
    | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;

// A software stamp of a message, on the wall clock; 0 when it carries none.
inline std::int64_t wallStampOf(msghdr &message)
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPING
            && entry->cmsg_len >= CMSG_LEN(sizeof(scm_timestamping))) {
            scm_timestamping stamps;
            std::memcpy(&stamps, CMSG_DATA(entry), sizeof stamps);
            return nanoseconds(stamps.ts[0]);
        }
    }
    return 0;
}

// What the kernel makes of an ICMP error on a connected socket (or one with
// IP_RECVERR); the error queue tells who sent it.
inline bool isIcmpError(int error)
{
    switch (error) {
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENOPROTOOPT:
    case ECONNREFUSED:
    case EMSGSIZE:
    case EOPNOTSUPP:
    case EHOSTDOWN:
    case ENONET:
    case EPROTO:
        return true;
    default:
        return false;
    }
}

} // namespace icmp

#endif // ZENTIRO_KERNELSTAMPS_LINUX_H
