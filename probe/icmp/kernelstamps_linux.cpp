// SPDX-License-Identifier: MIT
#include "probe/icmp/kernelstamps_linux.h"

#include <cerrno>
#include <cstring>

#include <linux/errqueue.h>

#include "probe/icmp/monotonicclock_linux.h"

namespace icmp {

// A software stamp of a message, on the wall clock; 0 when it carries none.
std::int64_t wallStampOf(msghdr &message)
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
bool isIcmpError(int error)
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
