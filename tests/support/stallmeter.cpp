// SPDX-License-Identifier: MIT
#include "support/stallmeter.h"

#include <QtGlobal>

namespace {
// Each tick measures the gap since the one before and keeps the longest, so even an idle loop
// shows about 10 ms, not 0.
const int tickMs = 10;
} // namespace

StallMeter::StallMeter()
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

qint64 StallMeter::longestMs() const
{
    return qMax(longest, sinceTick.isValid() ? sinceTick.elapsed() : 0);
}
