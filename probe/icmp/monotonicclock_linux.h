// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MONOTONICCLOCK_LINUX_H
#define ZENTIRO_MONOTONICCLOCK_LINUX_H

#include <cstdint>
#include <ctime>

#include "probe/icmp/wallstamp.h"

// The clocks the Linux socket layer measures with, in nanoseconds.
namespace icmp {

constexpr std::int64_t nanosecondsPerSecond = 1000000000;
constexpr std::int64_t nanosecondsPerMillisecond = 1000000;

std::int64_t nanoseconds(const timespec &time);
std::int64_t monotonicNs();
ClockReading clocksNow();

} // namespace icmp

#endif // ZENTIRO_MONOTONICCLOCK_LINUX_H
