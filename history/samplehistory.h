// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SAMPLEHISTORY_H
#define ZENTIRO_SAMPLEHISTORY_H

#include "history/latencystatistics.h"

#include <QtGlobal>

#include <vector>

// One result as it reached the window: arrival time in milliseconds since the
// epoch, and latency in milliseconds, negative for a lost reply.
struct Sample
{
    qint64 timeMs;
    int latency;
};

// The results of one target: those of the last hour in a ring of compact
// samples, and running statistics over every result since the first.
class SampleHistory
{
public:
    static constexpr qint64 spanMs = 60 * 60 * 1000;
    // An hour at one result a second fits with room to spare; the bound caps
    // what a burst of results can cost.
    static constexpr int capacity = 4096;

    // Times never run backwards here: an earlier time (the clock was set back)
    // counts as the time of the previous sample.
    void append(qint64 timeMs, int latency);

    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    // 0 is the oldest sample kept.
    Sample at(int index) const
    {
        const Packed &sample = ring[slot(index)];
        return {baseMs + sample.offsetMs, sample.latency};
    }
    // Index of the first sample later than timeMs, size() if there is none.
    int firstAfter(qint64 timeMs) const;

    // Every result since the first, including those the ring has let go.
    const LatencyStatistics &sinceStart() const { return totals; }

    // Heap bytes held by the ring.
    qint64 bytesUsed() const;

private:
    // 8 bytes a sample: the time as an offset from baseMs.
    struct Packed
    {
        quint32 offsetMs;
        qint32 latency;
    };

    // Ring sizes are powers of two, so that an index wraps with a mask.
    std::size_t slot(int index) const { return std::size_t(head + index) & (ring.size() - 1); }
    const Packed &packed(int index) const { return ring[slot(index)]; }
    void dropExpired(qint64 newestMs);
    void makeRoom();
    void rebase();

    std::vector<Packed> ring;
    int head = 0;
    int count = 0;
    qint64 baseMs = 0;
    qint64 lastMs = 0;
    LatencyStatistics totals;
};

#endif // ZENTIRO_SAMPLEHISTORY_H
