// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MINUTEAGGREGATE_H
#define ZENTIRO_MINUTEAGGREGATE_H

#include "store/latencysketch.h"
#include "store/storedsample.h"

#include <QVector>

// What a target's results of a minute (or of several merged) come to: kept a
// year, long after the samples themselves are gone.
struct MinuteAggregate
{
    static constexpr qint64 minuteMs = 60 * 1000;

    qint64 startMs = 0; // of the (first) minute
    qint64 sent = 0;
    qint64 lost = 0;
    qint64 minMicros = -1; // -1 when nothing was answered
    qint64 maxMicros = -1;
    qint64 sumMicros = 0;
    LatencySketch sketch;

    static MinuteAggregate of(qint64 startMs, const QVector<StoredSample> &samples);
    void add(const StoredSample &sample);
    void merge(const MinuteAggregate &other);

    qint64 answered() const { return sent - lost; }
    // -1 when nothing was answered.
    double meanMicros() const;
};

#endif // ZENTIRO_MINUTEAGGREGATE_H
