// SPDX-License-Identifier: MIT
#include "probe/icmp/monotonicclock_linux.h"

namespace icmp {
namespace {

// Reads the system's wall and monotonic clocks and turns each timespec into one signed 64-bit
// count of nanoseconds.
std::int64_t clockNs(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return nanoseconds(now);
}

} // namespace

std::int64_t nanoseconds(const timespec &time)
{
    return std::int64_t(time.tv_sec) * nanosecondsPerSecond + time.tv_nsec;
}

std::int64_t monotonicNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

ClockReading clocksNow()
{
    ClockReading now;
    // Two separate calls, so monotonic is read slightly later than wall.
    now.wall = clockNs(CLOCK_REALTIME);
    now.monotonic = monotonicNs();
    return now;
}

} // namespace icmp
