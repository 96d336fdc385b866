// SPDX-License-Identifier: MIT
#include "support/stallmeter.h"

#include <QtGlobal>

StallMeter::StallMeter(int tickMs)
{
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(tickMs);
    QObject::connect(&timer, &QTimer::timeout, [this] {
        longest = qMax(longest, sinceTick.elapsed());
        sinceTick.restart();
    });
}

void StallMeter::start()
{
    longest = 0;
    sinceTick.start();
    timer.start();
}

void StallMeter::stop()
{
    longest = longestMs();
    timer.stop();
    sinceTick.invalidate();
}

qint64 StallMeter::longestMs() const
{
    return qMax(longest, sinceTick.isValid() ? sinceTick.elapsed() : 0);
}
