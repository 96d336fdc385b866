// SPDX-License-Identifier: MIT
#include "store/sampleblock.h"

#include "store/varint.h"

namespace {
// Probes come once a second: the time step less this is near zero.
constexpr qint64 expectedStepMs = 1000;
// Value 0 is a lost reply; the rest are the zigzag change plus one.
constexpr quint64 lostCode = 0;
} // namespace

namespace SampleBlock {

QByteArray encode(qint64 startMs, const QVector<StoredSample> &samples)
{
    QByteArray blob;
    blob.reserve(samples.size() * 3);
    qint64 previousMs = startMs - expectedStepMs;
    qint64 previousMicros = 0;
    for (const StoredSample &sample : samples) {
        Varint::append(blob, Varint::zigzag(sample.timeMs - previousMs - expectedStepMs));
        previousMs = sample.timeMs;
        if (sample.lost()) {
            Varint::append(blob, lostCode);
            continue;
        }
        Varint::append(blob, Varint::zigzag(sample.micros - previousMicros) + 1);
        previousMicros = sample.micros;
    }
    return blob;
}

QVector<StoredSample> decode(qint64 startMs, const QByteArray &blob)
{
    QVector<StoredSample> samples;
    qint64 previousMs = startMs - expectedStepMs;
    qint64 previousMicros = 0;
    int position = 0;
    while (position < blob.size()) {
        quint64 step = 0;
        quint64 value = 0;
        if (!Varint::read(blob, position, step) || !Varint::read(blob, position, value))
            return {};
        StoredSample sample;
        sample.timeMs = previousMs + expectedStepMs + Varint::unzigzag(step);
        previousMs = sample.timeMs;
        if (value != lostCode) {
            sample.micros = previousMicros + Varint::unzigzag(value - 1);
            previousMicros = sample.micros;
        }
        samples.append(sample);
    }
    return samples;
}

} // namespace SampleBlock
