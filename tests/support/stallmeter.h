// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STALLMETER_H
#define ZENTIRO_STALLMETER_H

#include <QElapsedTimer>
#include <QTimer>

// The longest stretch the calling thread's event loop went without running a
// 10 ms timer, from start() on: how long the window would have stood still.
class StallMeter
{
public:
    StallMeter();
    StallMeter(const StallMeter &) = delete;
    StallMeter &operator=(const StallMeter &) = delete;

    void start();
    // Milliseconds, the stretch still running included.
    qint64 longestMs() const;

private:
    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
};

#endif // ZENTIRO_STALLMETER_H
