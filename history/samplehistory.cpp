#include "history/samplehistory.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int firstRingSize = 64;
constexpr qint64 largestOffset = std::numeric_limits<quint32>::max();
} // namespace

void SampleHistory::append(qint64 timeMs, int latency)
{
    if (totals.sent() > 0)
        timeMs = qMax(timeMs, lastMs);
    lastMs = timeMs;

    dropExpired(timeMs);
    if (count == 0)
        baseMs = timeMs;
    else if (timeMs - baseMs > largestOffset)
        rebase();
    makeRoom();

    const int index = (head + count) % int(ring.size());
    ring[std::size_t(index)] = {quint32(timeMs - baseMs), qint32(latency)};
    ++count;
    totals.add(timeMs, latency);
}

Sample SampleHistory::at(int index) const
{
    const Packed &sample = packed(index);
    return {baseMs + sample.offsetMs, sample.latency};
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

const SampleHistory::Packed &SampleHistory::packed(int index) const
{
    return ring[std::size_t((head + index) % int(ring.size()))];
}

void SampleHistory::dropExpired(qint64 newestMs)
{
    const qint64 oldestKept = newestMs - spanMs;
    while (count > 0 && at(0).timeMs <= oldestKept) {
        head = (head + 1) % int(ring.size());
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
        head = (head + 1) % size;
        --count;
        return;
    }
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
        ring[std::size_t((head + index) % int(ring.size()))].offsetMs -= shift;
    baseMs = newBase;
}
