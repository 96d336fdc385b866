// SPDX-License-Identifier: MIT
#include "probe/icmp/arrivalnotes_linux.h"

#include <linux/net_tstamp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace icmp {

void ArrivalNotes::hold()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (holders++ > 0)
        return;
    keeper = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int flags = SOF_TIMESTAMPING_RX_SOFTWARE;
    // Without it each probe's socket still asks on its own.
    if (keeper >= 0)
        ::setsockopt(keeper, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
}

void ArrivalNotes::release()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (holders == 0 || --holders > 0)
        return;
    if (keeper >= 0)
        ::close(keeper);
    keeper = -1;
}

} // namespace icmp
