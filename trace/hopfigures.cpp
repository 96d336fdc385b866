// SPDX-License-Identifier: MIT
#include "trace/hopfigures.h"

#include <cmath>

// Keeps running sums and extremes, so the figures need no full history. Both add methods count a
// probe as sent and push into the bounded list, but a loss leaves the latency fields alone.
void HopFigures::addAnswer(double milliseconds)
{
    // Answers of 10, 14 and 11 ms differ by 4 and 3, a jitter of 3.5; a loss in between does not
    // break the pair.
    if (receivedCount > 0) {
        jitterSumMs += std::fabs(milliseconds - lastMs);
        ++jitterCount;
    }
    if (receivedCount == 0 || milliseconds < bestMs)
        bestMs = milliseconds;
    if (receivedCount == 0 || milliseconds > worstMs)
        worstMs = milliseconds;
    ++sentCount;
    ++receivedCount;
    lastMs = milliseconds;
    sumMs += milliseconds;
    keep(milliseconds);
}

void HopFigures::addLoss()
{
    ++sentCount;
    keep(-1);
}

double HopFigures::lossPercent() const
{
    return sentCount == 0 ? 0 : 100.0 * (sentCount - receivedCount) / sentCount;
}

double HopFigures::mean() const
{
    return receivedCount == 0 ? 0 : sumMs / receivedCount;
}

double HopFigures::jitter() const
{
    return jitterCount == 0 ? 0 : jitterSumMs / jitterCount;
}

void HopFigures::keep(double sample)
{
    if (samples.size() == recentCapacity)
        samples.removeFirst();
    samples.append(sample);
}
