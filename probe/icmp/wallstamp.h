// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WALLSTAMP_H
#define ZENTIRO_WALLSTAMP_H

#include <cstdint>

// Where the system notes when a datagram left or arrived on the wall clock,
// latencies are measured on the monotonic one. A stamp is moved across by
// the clocks' offset when it is read; that offset holds for the stamp only
// if the wall clock was not stepped (a time sync at boot, a hand set clock)
// between the probe's send and the reading. The stamp itself lies between
// the two.
namespace icmp {

// Both clocks read at one moment, in nanoseconds.
struct ClockReading
{
    std::int64_t wall = 0;
    std::int64_t monotonic = 0;
};

// Offsets further apart than this are a step. Less is a time sync's slewing
// over one probe, or the moment between reading the two clocks, and moves a
// latency by less than half the millisecond it is shown in.
constexpr std::int64_t wallStepToleranceNs = 500000;

// A wall-clock stamp of a probe sent at `sent`, read at `read`, on the
// monotonic clock; 0 when there is no stamp (0), or when the wall clock was
// stepped in between, so that the probe is measured by the monotonic
// clock alone.
std::int64_t monotonicStamp(std::int64_t wallStamp, ClockReading sent, ClockReading read);

} // namespace icmp

#endif // ZENTIRO_WALLSTAMP_H
