// SPDX-License-Identifier: MIT
#include "probe/measurequeue.h"

#include <QMutexLocker>

void MeasureQueue::put(const Measure &measure)
{
    QMutexLocker locker(&mutex);
    // When full, stepping first forward drops the oldest and frees the slot written next.
    if (count == capacity) {
        first = (first + 1) % capacity;
        --count;
    }
    // With first at 14 and count at 3 the slot is 17 % 16 = 1.
    ring[std::size_t((first + count) % capacity)] = measure;
    ++count;
}

MeasureQueue::Measure MeasureQueue::take()
{
    QMutexLocker locker(&mutex);
    if (count == 0)
        return Measure();
    const Measure oldest = ring[std::size_t(first)];
    first = (first + 1) % capacity;
    --count;
    return oldest;
}
