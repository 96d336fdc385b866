// SPDX-License-Identifier: MIT
#include "history/heatcells.h"

#include "history/samplehistory.h"

#include <algorithm>

namespace HeatCells {

namespace {
constexpr qint64 msPerSecond = 1000;

int merged(int cell, int value)
{
    // A loss outweighs any latency in the same second, and otherwise the slowest counts: 40 and 70
    // give 70.
    if (cell == noSample)
        return value;
    if (cell == lostCell || value == lostCell)
        return lostCell;
    return qMax(cell, value);
}
} // namespace

// Plain division would put -1 ms in second 0, together with +1 ms; here it gives -1, as does
// -1000.
qint64 secondOf(qint64 timeMs)
{
    // Floor, also before the epoch.
    return timeMs >= 0 ? timeMs / msPerSecond : -((-timeMs + msPerSecond - 1) / msPerSecond);
}

void fill(const SampleHistory &history, qint64 firstSecond, int *cells, int count)
{
    std::fill(cells, cells + count, noSample);
    const qint64 endSecond = firstSecond + count;
    // Results up to holdSeconds before the range may fill its first cells.
    int index = history.firstAfter((firstSecond - holdSeconds) * msPerSecond - 1);
    const int size = history.size();
    if (index >= size)
        return;
    // Each result is read once: the one looked at for its time becomes the next round's sample.
    Sample next = history.at(index);
    for (; index < size; ++index) {
        const Sample sample = next;
        const qint64 second = secondOf(sample.timeMs);
        if (second >= endSecond)
            break;
        const int value = sample.latency < 0 ? lostCell : sample.latency;
        // An earlier result has no cell of its own here; it can only be held into the range.
        if (second >= firstSecond)
            cells[second - firstSecond] = merged(cells[second - firstSecond], value);

        qint64 nextSecond = second + holdSeconds;
        if (index + 1 < size) {
            next = history.at(index + 1);
            nextSecond = secondOf(next.timeMs);
        }
        // Held until the next result, the hold limit or the range's end, whichever is first.
        // Results in seconds 10 and 12 leave only 11 to fill.
        const qint64 heldEnd = qMin(qMin(nextSecond, second + holdSeconds), endSecond);
        for (qint64 held = qMax(second + 1, firstSecond); held < heldEnd; ++held)
            cells[held - firstSecond] = value;
    }
}

int cell(const SampleHistory &history, qint64 second)
{
    int value = noSample;
    fill(history, second, &value, 1);
    return value;
}

} // namespace HeatCells
