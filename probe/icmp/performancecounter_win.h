// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PERFORMANCECOUNTER_WIN_H
#define ZENTIRO_PERFORMANCECOUNTER_WIN_H

#include <cstdint>

// The system's high-resolution counter, shared by the raw sockets and the
// ICMP helper so that their times compare.
namespace icmp {

std::int64_t performanceCounter();
// Counts per second; fixed at boot.
std::int64_t performanceFrequency();

} // namespace icmp

#endif // ZENTIRO_PERFORMANCECOUNTER_WIN_H
