// SPDX-License-Identifier: MIT
#include "history/samplehistory.h"

#include <algorithm>
#include <limits>

namespace {
// Stores timed results in a ring that grows by doubling and drops what is an hour old. append()
// clamps the time, expires old samples, fixes the base if needed and makes room, in that order,
// before it writes. Clamping keeps times from running backwards, which the expiry loop and the
// binary search in firstAfter() rely on.
constexpr int firstRingSize = 64;
constexpr qint64 largestOffset = std::numeric_limits<quint32>::max();
constexpr qint64 largestMicros = std::numeric_limits<qint32>::max() >> 1;

// Round trips beyond 17 minutes never come from a probe; such a value is kept
// to the whole millisecond it came as, capped.
qint32 packedCode(int latency, qint64 micros, bool wholeMs)
{
    if (latency < 0)
        return qint32(latency);
    if (micros < 0 || micros > largestMicros) {
        micros = qMin(qint64(latency) * 1000, largestMicros);
        wholeMs = true;
    }
    // The flag takes the lowest bit: 1500 µs gives 3000, or 3001 when the flag is set.
    return qint32((micros << 1) | (wholeMs ? 1 : 0));
}
static_assert((SampleHistory::capacity & (SampleHistory::capacity - 1)) == 0,
              "the ring's capacity is a power of two");
} // namespace

void SampleHistory::append(qint64 timeMs, int latency)
{
    append(timeMs, latency, qint64(latency) * microsPerMs, true);
}

void SampleHistory::append(qint64 timeMs, int latency, qint64 micros, bool wholeMs)
{
    // Asks the totals, not count: the ring may have been emptied by expiry while lastMs still
    // holds.
    if (totals.sent() > 0)
        timeMs = qMax(timeMs, lastMs);
    lastMs = timeMs;

    // Must come before rebase(): with expired samples gone, the new time is less than an hour past
    // the oldest one, so its offset fits 32 bits.
    dropExpired(timeMs);
    if (count == 0)
        baseMs = timeMs;
    else if (timeMs - baseMs > largestOffset)
        rebase();
    makeRoom();

    ring[slot(count)] = {quint32(timeMs - baseMs), packedCode(latency, micros, wholeMs)};
    ++count;
    totals.add(timeMs, latency);
}

int SampleHistory::firstAfter(qint64 timeMs) const
{
    if (count == 0 || timeMs < baseMs)
        return 0;
    const qint64 offset = timeMs - baseMs;
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (packed(middle).offsetMs <= offset)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

qint64 SampleHistory::bytesUsed() const
{
    return qint64(ring.capacity() * sizeof(Packed));
}

void SampleHistory::dropExpired(qint64 newestMs)
{
    const qint64 oldestKept = newestMs - spanMs;
    // A sample exactly spanMs old goes too.
    while (count > 0 && at(0).timeMs <= oldestKept) {
        head = int(slot(1));
        --count;
    }
}

void SampleHistory::makeRoom()
{
    const int size = int(ring.size());
    if (count < size)
        return;
    if (size >= capacity) {
        // Full of the last hour's results: the oldest gives way.
        head = int(slot(1));
        --count;
        return;
    }
    // Sizes run 64, 128 and so on to 4096. Samples are copied out oldest first because a wrapped
    // index would land elsewhere under the larger mask; head then restarts at 0.
    std::vector<Packed> grown(std::size_t(qMin(qMax(size * 2, firstRingSize), capacity)));
    for (int index = 0; index < count; ++index)
        grown[std::size_t(index)] = packed(index);
    ring.swap(grown);
    head = 0;
}

void SampleHistory::rebase()
{
    // Only the last hour is kept, so offsets from the oldest kept sample fit.
    const qint64 newBase = at(0).timeMs;
    const quint32 shift = quint32(newBase - baseMs);
    for (int index = 0; index < count; ++index)
        ring[slot(index)].offsetMs -= shift;
    baseMs = newBase;
}
