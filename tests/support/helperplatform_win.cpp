// SPDX-License-Identifier: MIT
#include "support/helperplatform_win.h"

#include "probe/icmp/icmphelper_win.h"

// Opens helper sockets, passing along the flag that refused() reports.
std::unique_ptr<icmp::Socket> HelperPlatform::openSocket(int *error)
{
    return icmp::openHelperSocket(error, helperRefused);
}
