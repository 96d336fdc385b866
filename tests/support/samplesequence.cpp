// SPDX-License-Identifier: MIT
#include "support/samplesequence.h"

#include <QStringList>

#include <cmath>

namespace SampleSequence {

// Makes samples from text or from a function of the index, and feeds them one by one, in the order
// given, into a SampleHistory.
QVector<Sample> parse(const QString &text)
{
    QVector<Sample> samples;
    const QStringList pairs = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const int colon = pair.indexOf(QLatin1Char(':'));
        const double seconds = pair.left(colon).toDouble();
        // "2.5:14" gives 2500 ms and latency 14. Rounding keeps a product that falls just under a
        // whole millisecond from being cut one short.
        samples.append({qint64(std::llround(seconds * 1000)), pair.mid(colon + 1).toInt()});
    }
    return samples;
}

QVector<Sample> series(qint64 firstMs, int count, qint64 stepMs,
                       const std::function<int(int)> &latency)
{
    QVector<Sample> samples;
    samples.reserve(count);
    // stepMs is a qint64, so index * stepMs is worked out in 64 bits.
    for (int index = 0; index < count; ++index)
        samples.append({firstMs + index * stepMs, latency(index)});
    return samples;
}

SampleHistory history(const QVector<Sample> &samples)
{
    SampleHistory built;
    for (const Sample &sample : samples)
        built.append(sample.timeMs, sample.latency, sample.roundTripMicros(), sample.wholeMs);
    return built;
}

} // namespace SampleSequence
