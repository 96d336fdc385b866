// SPDX-License-Identifier: MIT
#include "history/historystatistics.h"

#include "history/samplehistory.h"

namespace HistoryStatistics {

// Feeds a run of samples in order into a LatencyStatistics; the other two functions only choose
// where the run begins. Bounds are clamped to the history, so an empty or reversed range gives
// empty statistics.
LatencyStatistics range(const SampleHistory &history, int begin, int end)
{
    LatencyStatistics statistics;
    for (int index = qMax(begin, 0); index < qMin(end, history.size()); ++index) {
        const Sample sample = history.at(index);
        statistics.add(sample.timeMs, sample.latency);
    }
    return statistics;
}

LatencyStatistics lastSamples(const SampleHistory &history, int count)
{
    // With 20 samples and a count of 60 the start is -40, which range() raises to 0.
    return range(history, history.size() - count, history.size());
}

LatencyStatistics lastPeriod(const SampleHistory &history, qint64 nowMs, qint64 periodMs)
{
    return range(history, history.firstAfter(nowMs - periodMs), history.size());
}

} // namespace HistoryStatistics
