// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HISTORYSTATISTICS_H
#define ZENTIRO_HISTORYSTATISTICS_H

#include "history/latencystatistics.h"

class SampleHistory;

// Statistics over parts of a target's history; since the first sample they
// come from SampleHistory::sinceStart().
namespace HistoryStatistics {

constexpr int recentSamples = 60;
constexpr qint64 recentPeriodMs = 10 * 60 * 1000;

// Samples begin .. end - 1 of the history, oldest first.
LatencyStatistics range(const SampleHistory &history, int begin, int end);

// The last count samples, or all of them when there are fewer.
LatencyStatistics lastSamples(const SampleHistory &history, int count = recentSamples);

// The samples that arrived within periodMs before nowMs.
LatencyStatistics lastPeriod(const SampleHistory &history, qint64 nowMs,
                             qint64 periodMs = recentPeriodMs);

} // namespace HistoryStatistics

#endif // ZENTIRO_HISTORYSTATISTICS_H
