// SPDX-License-Identifier: MIT
#include "store/minuteaggregate.h"

// Boils samples down to counts, extremes, a sum and a latency sketch. of() feeds samples through
// add(), and merge() joins finished aggregates. The mean is worked out on demand from sum and
// counts, so merging does not distort it. merge() leaves startMs alone, so the earliest minute
// should be the one merged into.
MinuteAggregate MinuteAggregate::of(qint64 startMs, const QVector<StoredSample> &samples)
{
    MinuteAggregate aggregate;
    aggregate.startMs = startMs;
    for (const StoredSample &sample : samples)
        aggregate.add(sample);
    return aggregate;
}

void MinuteAggregate::add(const StoredSample &sample)
{
    ++sent;
    // A lost sample counts as sent and lost but must not reach the extremes, the sum or the
    // sketch.
    if (sample.lost()) {
        ++lost;
        return;
    }
    minMicros = minMicros < 0 ? sample.micros : qMin(minMicros, sample.micros);
    maxMicros = qMax(maxMicros, sample.micros);
    sumMicros += sample.micros;
    sketch.add(sample.micros);
}

void MinuteAggregate::merge(const MinuteAggregate &other)
{
    // Without answers the other minimum is -1, which qMin would take for the smallest time.
    if (other.answered() > 0) {
        minMicros = minMicros < 0 ? other.minMicros : qMin(minMicros, other.minMicros);
        maxMicros = qMax(maxMicros, other.maxMicros);
    }
    sent += other.sent;
    lost += other.lost;
    sumMicros += other.sumMicros;
    sketch.merge(other.sketch);
}

double MinuteAggregate::meanMicros() const
{
    return answered() > 0 ? double(sumMicros) / double(answered()) : -1.0;
}
