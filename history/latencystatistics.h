// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LATENCYSTATISTICS_H
#define ZENTIRO_LATENCYSTATISTICS_H

#include <QtGlobal>

// Loss, min/avg/max and jitter of a run of results, built one result at a
// time in arrival order. A negative latency is a lost reply.
class LatencyStatistics
{
public:
    // Results further apart than this belong to separate runs of probing (a
    // probe takes at most five datagrams of two seconds each); jitter pairs no
    // samples across such a pause.
    static constexpr qint64 runBreakMs = 15000;

    void add(qint64 timeMs, int latency);

    qint64 sent() const { return sentCount; }
    qint64 lost() const { return lostCount; }
    qint64 answered() const { return sentCount - lostCount; }
    // 0 when nothing was sent.
    double lossPercent() const;

    // The next three are meaningful only when answered() > 0.
    int minimum() const { return minimumLatency; }
    int maximum() const { return maximumLatency; }
    double average() const;

    // Mean absolute difference between consecutive answered samples of a run;
    // meaningful only when hasJitter().
    bool hasJitter() const { return jitterPairs > 0; }
    double jitter() const;

private:
    qint64 sentCount = 0;
    qint64 lostCount = 0;
    qint64 latencySum = 0;
    int minimumLatency = 0;
    int maximumLatency = 0;
    qint64 jitterSum = 0;
    qint64 jitterPairs = 0;
    qint64 lastTimeMs = 0;
    int lastAnswered = 0;
    bool hasLastAnswered = false;
};

#endif // ZENTIRO_LATENCYSTATISTICS_H
