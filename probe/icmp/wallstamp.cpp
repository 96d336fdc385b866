// SPDX-License-Identifier: MIT
#include "probe/icmp/wallstamp.h"

namespace icmp {

// Subtracts the reading's wall-minus-monotonic offset from the stamp: with wall 1000 and monotonic
// 400 at both readings, 900 becomes 300. An offset change of exactly the tolerance still passes.
std::int64_t monotonicStamp(std::int64_t wallStamp, ClockReading sent, ClockReading read)
{
    if (wallStamp == 0)
        return 0;
    const std::int64_t offsetAtSend = sent.wall - sent.monotonic;
    const std::int64_t offsetAtRead = read.wall - read.monotonic;
    const std::int64_t step = offsetAtRead - offsetAtSend;
    if (step > wallStepToleranceNs || step < -wallStepToleranceNs)
        return 0;
    return wallStamp - offsetAtRead;
}

} // namespace icmp
