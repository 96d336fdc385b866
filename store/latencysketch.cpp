// SPDX-License-Identifier: MIT
#include "store/latencysketch.h"

#include "store/varint.h"

#include <cmath>

namespace {
// Below a microsecond every round trip shares the first bucket.
constexpr int zeroBucket = 0;
} // namespace

// Takes the logarithm to the base of ratio, rounded down, so bucket b from 1 on spans ratio^(b-1)
// up to ratio^b. For 100 µs the logarithm is about 94.4, which gives bucket 95, and valueOf(95)
// reads back about 100.5.
int LatencySketch::bucketOf(qint64 micros)
{
    if (micros < 1)
        return zeroBucket;
    return 1 + int(std::floor(std::log(double(micros)) / std::log(ratio)));
}

// The geometric middle of the bucket: at most half a bucket off.
double LatencySketch::valueOf(int bucket)
{
    if (bucket == zeroBucket)
        return 0.0;
    return std::pow(ratio, double(bucket - 1) + 0.5);
}

void LatencySketch::add(qint64 micros)
{
    ++buckets[bucketOf(micros)];
    ++total;
}

void LatencySketch::merge(const LatencySketch &other)
{
    // The bounds are the same in every sketch, so adding counts gives the same result as adding
    // all the samples to one.
    for (const auto &bucket : other.buckets)
        buckets[bucket.first] += bucket.second;
    total += other.total;
}

double LatencySketch::quantile(double q) const
{
    if (total == 0)
        return -1.0;
    // With 10 values, q 0.95 gives 9.5 and so rank 10; the loop then walks up the buckets until it
    // has seen that many. Rank 0, from q 0, is treated as 1.
    const auto rank = quint64(std::ceil(qBound(0.0, q, 1.0) * double(total)));
    quint64 seen = 0;
    for (const auto &bucket : buckets) {
        seen += bucket.second;
        if (seen >= qMax<quint64>(rank, 1))
            return valueOf(bucket.first);
    }
    return valueOf(buckets.rbegin()->first);
}

QByteArray LatencySketch::encode() const
{
    QByteArray blob;
    int previous = 0;
    for (const auto &bucket : buckets) {
        // The map runs in ascending order, so the gaps are never negative and stay small: buckets
        // 95 and 97 are written as 95 and 2.
        Varint::append(blob, quint64(bucket.first - previous));
        Varint::append(blob, bucket.second);
        previous = bucket.first;
    }
    return blob;
}

bool LatencySketch::decode(const QByteArray &blob)
{
    buckets.clear();
    total = 0;
    int position = 0;
    quint64 bucket = 0;
    while (position < blob.size()) {
        quint64 step = 0;
        quint64 count = 0;
        if (!Varint::read(blob, position, step) || !Varint::read(blob, position, count)) {
            buckets.clear();
            total = 0;
            return false;
        }
        // Summing the gaps restores the bucket numbers. An empty blob skips the loop and is a
        // valid empty sketch.
        bucket += step;
        buckets[int(bucket)] += count;
        total += count;
    }
    return true;
}
