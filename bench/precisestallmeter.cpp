// SPDX-License-Identifier: MIT
#include "precisestallmeter.h"

#include <QtGlobal>

#include <time.h>

namespace {
// Each tick closes one stretch of wall time and of this thread's CPU time and keeps the longest of
// each. start() sets both baselines, so it must come before stop(), which closes the last stretch.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}
} // namespace

PreciseStallMeter::PreciseStallMeter(int periodMs) : period(periodMs)
{
    // A coarse timer may fire about 5% off its period, which would blur the measured stretches.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
}

void PreciseStallMeter::start()
{
    longest = 0;
    longestBusy = 0;
    cpuAtTick = threadCpuMs();
    clock.start();
    timer.start(period);
}

// The stretch still running counts too.
double PreciseStallMeter::stop()
{
    tick();
    timer.stop();
    return longest;
}

void PreciseStallMeter::tick()
{
    longest = qMax(longest, double(clock.nsecsElapsed()) / 1e6);
    clock.restart();
    const double cpu = threadCpuMs();
    longestBusy = qMax(longestBusy, cpu - cpuAtTick);
    cpuAtTick = cpu;
}
