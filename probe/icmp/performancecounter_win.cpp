// SPDX-License-Identifier: MIT
#include "probe/icmp/performancecounter_win.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace icmp {

// Wraps the Windows performance counter; a difference of two counts divided by
// performanceFrequency() is a time in seconds.
std::int64_t performanceCounter()
{
    LARGE_INTEGER count;
    ::QueryPerformanceCounter(&count);
    return count.QuadPart;
}

std::int64_t performanceFrequency()
{
    // Asked once, on the first call, even when threads race.
    static const std::int64_t perSecond = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return std::int64_t(frequency.QuadPart);
    }();
    return perSecond;
}

} // namespace icmp
