// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PRECISESTALLMETER_H
#define ZENTIRO_PRECISESTALLMETER_H

#include <QElapsedTimer>
#include <QTimer>

// The longest stretch the calling thread's event loop went without running a
// precise timer of the given period, in milliseconds: the period itself is
// what an idle loop shows.
class PreciseStallMeter
{
public:
    explicit PreciseStallMeter(int periodMs = 5);
    PreciseStallMeter(const PreciseStallMeter &) = delete;
    PreciseStallMeter &operator=(const PreciseStallMeter &) = delete;

    void start();
    double stop();
    // The most CPU time the thread itself used between two runs of the
    // timer: the part of a stall that was its own work, not a wait for a
    // processor.
    double longestBusyMs() const { return longestBusy; }

private:
    void tick();

    QTimer timer;
    QElapsedTimer clock;
    int period;
    double longest = 0;
    double cpuAtTick = 0;
    double longestBusy = 0;
};

#endif // ZENTIRO_PRECISESTALLMETER_H
