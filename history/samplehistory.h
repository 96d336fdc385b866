// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SAMPLEHISTORY_H
#define ZENTIRO_SAMPLEHISTORY_H

#include "history/latencystatistics.h"

#include <QtGlobal>

#include <vector>

// One result as it reached the window: arrival time in milliseconds since the
// epoch, and latency in milliseconds, negative for a lost reply; the round
// trip in microseconds beside it, whole milliseconds' worth where wholeMs.
struct Sample
{
    qint64 timeMs;
    int latency;
    bool wholeMs = true;
    qint64 micros = -1;

    // Microseconds, or the latency's milliseconds in microseconds.
    qint64 roundTripMicros() const { return micros >= 0 ? micros : qint64(latency) * 1000; }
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
    // The same with the round trip in microseconds; the latency is its whole
    // milliseconds.
    void append(qint64 timeMs, int latency, qint64 micros, bool wholeMs);

    int size() const { return count; }
    bool isEmpty() const { return count == 0; }
    // 0 is the oldest sample kept.
    Sample at(int index) const
    {
        const Packed &sample = ring[slot(index)];
        const qint64 time = baseMs + sample.offsetMs;
        if (sample.code < 0)
            return {time, sample.code};
        const qint64 micros = sample.code >> 1;
        return {time, int(micros / microsPerMs), (sample.code & 1) != 0, micros};
    }
    // Index of the first sample later than timeMs, size() if there is none.
    int firstAfter(qint64 timeMs) const;

    // Every result since the first, including those the ring has let go.
    const LatencyStatistics &sinceStart() const { return totals; }

    // Heap bytes held by the ring.
    qint64 bytesUsed() const;

private:
    static constexpr qint64 microsPerMs = 1000;
    // 8 bytes a sample: the time as an offset from baseMs; the latency as
    // itself when lost, else its microseconds shifted left once beside the
    // whole-milliseconds flag.
    struct Packed
    {
        quint32 offsetMs;
        qint32 code;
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
