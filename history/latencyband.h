// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LATENCYBAND_H
#define ZENTIRO_LATENCYBAND_H

#include "store/minuteaggregate.h"

#include <QVector>

// A slice of a far range: the store's minutes merged into one bucket, drawn
// as a min-max band with the mean through it and its loss shaded.
struct LatencyBand
{
    // Most buckets a range is drawn with: about a pixel each.
    static constexpr int mostBuckets = 1440;

    qint64 startMs = 0;
    qint64 sent = 0;
    qint64 lost = 0;
    double minMs = -1; // -1 when nothing was answered
    double maxMs = -1;
    double meanMs = -1;

    double lossFraction() const { return sent > 0 ? double(lost) / double(sent) : 0.0; }

    // Beyond this, a bucket is a clock hour, read from the store's hourly
    // roll-up (720 for 30 days).
    static constexpr qint64 mostMinuteBucketsMs = 7 * 24 * 60 * MinuteAggregate::minuteMs;

    // Whole minutes a bucket spans for a range of spanMs.
    static qint64 bucketMsFor(qint64 spanMs);
    static bool hourly(qint64 spanMs) { return spanMs > mostMinuteBucketsMs; }
    // Where the buckets of a range from fromMs start: hourly ones on the clock's hours.
    static qint64 originFor(qint64 fromMs, qint64 spanMs);
    // The minutes (in time order) merged into buckets of bucketMs from fromMs.
    static QVector<LatencyBand> of(const QVector<MinuteAggregate> &minutes, qint64 fromMs, qint64 bucketMs);
};

#endif // ZENTIRO_LATENCYBAND_H
