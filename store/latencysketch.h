// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LATENCYSKETCH_H
#define ZENTIRO_LATENCYSKETCH_H

#include <QByteArray>
#include <QtGlobal>

#include <map>

// Round trips counted in buckets whose bounds grow by a fixed ratio: any
// quantile read back lies within ratio/2 of the true one, however many
// minutes are merged, and a minute of one target takes a few dozen bytes.
class LatencySketch
{
public:
    // 5 % wide buckets: quantiles within about 2.5 %.
    static constexpr double ratio = 1.05;

    void add(qint64 micros);
    void merge(const LatencySketch &other);
    quint64 count() const { return total; }
    // The q-quantile (0..1) in microseconds by nearest rank; -1 when empty.
    double quantile(double q) const;

    QByteArray encode() const;
    // False, leaving the sketch empty, when the blob is damaged.
    bool decode(const QByteArray &blob);

    bool operator==(const LatencySketch &other) const { return buckets == other.buckets; }

private:
    static int bucketOf(qint64 micros);
    static double valueOf(int bucket);

    std::map<int, quint64> buckets;
    quint64 total = 0;
};

#endif // ZENTIRO_LATENCYSKETCH_H
