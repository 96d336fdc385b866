// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHARTSCALE_H
#define ZENTIRO_CHARTSCALE_H

#include <QtGlobal>

// Round steps and time units shared by the chart and the heat map.
namespace ChartScale {

constexpr int secondsPerMinute = 60;
constexpr qint64 msPerMinute = secondsPerMinute * 1000;

// The smallest 1, 2 or 5 times a power of ten that is at least value; past
// 10^9, value itself.
int roundStepAtLeast(int value);

} // namespace ChartScale

#endif // ZENTIRO_CHARTSCALE_H
