// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ISOTIME_H
#define ZENTIRO_ISOTIME_H

#include <QString>

enum class IsoPrecision { Seconds, Milliseconds };

// A time as the files show it: local time in ISO 8601 with its UTC offset,
// "2024-05-01T23:59:59+02:00", or with ".999" before the offset.
QString isoLocalTime(qint64 timeMs, IsoPrecision precision = IsoPrecision::Seconds);

#endif // ZENTIRO_ISOTIME_H
