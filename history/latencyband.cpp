// SPDX-License-Identifier: MIT
#include "history/latencyband.h"

#include "store/houraggregate.h"

namespace {
// Merges per-minute aggregates into bands of minimum, maximum and mean latency for a chart. The
// bucket width and the origin must come from the same span, as hourly buckets start on the hour.
// of() then closes a band whenever the bucket changes.
constexpr double bandMicrosPerMs = 1000.0;

LatencyBand bandOf(const MinuteAggregate &merged)
{
    LatencyBand band;
    band.startMs = merged.startMs;
    band.sent = merged.sent;
    band.lost = merged.lost;
    // With every sample lost there is no latency, so the band keeps its defaults.
    if (merged.answered() > 0) {
        band.minMs = double(merged.minMicros) / bandMicrosPerMs;
        band.maxMs = double(merged.maxMicros) / bandMicrosPerMs;
        band.meanMs = merged.meanMicros() / bandMicrosPerMs;
    }
    return band;
}
} // namespace

qint64 LatencyBand::bucketMsFor(qint64 spanMs)
{
    if (hourly(spanMs))
        return HourAggregate::hourMs;
    const qint64 minutes = spanMs / MinuteAggregate::minuteMs;
    // Rounds up: were mostBuckets 300, 1000 minutes would give (1000 + 299) / 300 = 4 per bucket.
    const qint64 perBucket = qMax<qint64>(1, (minutes + mostBuckets - 1) / mostBuckets);
    return perBucket * MinuteAggregate::minuteMs;
}

qint64 LatencyBand::originFor(qint64 fromMs, qint64 spanMs)
{
    return hourly(spanMs) ? HourAggregate::hourOf(fromMs) * HourAggregate::hourMs : fromMs;
}

QVector<LatencyBand> LatencyBand::of(const QVector<MinuteAggregate> &minutes, qint64 fromMs, qint64 bucketMs)
{
    QVector<LatencyBand> bands;
    MinuteAggregate merged;
    qint64 bucket = -1;
    // Minutes must come in time order, or one bucket would yield several bands.
    for (const MinuteAggregate &minute : minutes) {
        const qint64 index = (minute.startMs - fromMs) / bucketMs;
        if (index != bucket && bucket >= 0)
            bands.append(bandOf(merged));
        if (index != bucket) {
            merged = MinuteAggregate();
            merged.startMs = fromMs + index * bucketMs;
            bucket = index;
        }
        merged.merge(minute);
    }
    if (bucket >= 0)
        bands.append(bandOf(merged));
    return bands;
}
