// SPDX-License-Identifier: MIT
#include "history/latencystatistics.h"

#include <cstdlib>

void LatencyStatistics::add(qint64 timeMs, int latency)
{
    // A long pause forgets the previous reply, so the next one forms no jitter pair; the totals
    // carry on.
    if (sentCount > 0 && timeMs - lastTimeMs > runBreakMs)
        hasLastAnswered = false;
    ++sentCount;
    lastTimeMs = timeMs;

    // The last answered latency is kept: 20, lost, 26 still makes a pair differing by 6.
    if (latency < 0) {
        ++lostCount;
        return;
    }
    // The counts already include this result, so 1 means the first reply, which replaces the
    // initial zeros.
    if (answered() == 1) {
        minimumLatency = latency;
        maximumLatency = latency;
    } else {
        minimumLatency = qMin(minimumLatency, latency);
        maximumLatency = qMax(maximumLatency, latency);
    }
    latencySum += latency;
    if (hasLastAnswered) {
        jitterSum += std::llabs(qint64(latency) - lastAnswered);
        ++jitterPairs;
    }
    lastAnswered = latency;
    hasLastAnswered = true;
}

double LatencyStatistics::lossPercent() const
{
    return sentCount > 0 ? 100.0 * double(lostCount) / double(sentCount) : 0.0;
}

double LatencyStatistics::average() const
{
    return answered() > 0 ? double(latencySum) / double(answered()) : 0.0;
}

double LatencyStatistics::jitter() const
{
    return jitterPairs > 0 ? double(jitterSum) / double(jitterPairs) : 0.0;
}
