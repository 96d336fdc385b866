// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MEASUREQUEUE_H
#define ZENTIRO_MEASUREQUEUE_H

#include <QMutex>
#include <QtGlobal>

#include <array>

// The microseconds of a worker's results, handed to the GUI thread beside
// the result signal rather than in a queued call of their own: the worker
// puts one in just before it emits each result, whoever takes the result
// takes one out.
class MeasureQueue
{
public:
    struct Measure
    {
        // -1 for a lost probe.
        qint64 micros = -1;
        // The system gave whole milliseconds only.
        bool wholeMs = true;
    };

    // Worker thread. When the taker falls this far behind, the oldest go.
    void put(const Measure &measure);
    // The taker's thread: the oldest not yet taken, or a lost probe's when
    // there is none.
    Measure take();

private:
    static constexpr int capacity = 16;

    QMutex mutex;
    std::array<Measure, capacity> ring;
    int first = 0;
    int count = 0;
};

#endif // ZENTIRO_MEASUREQUEUE_H
