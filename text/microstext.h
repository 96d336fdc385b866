// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MICROSTEXT_H
#define ZENTIRO_MICROSTEXT_H

#include <QString>
#include <QtGlobal>

// A round trip in microseconds as milliseconds: to the microsecond for
// files ("0.312"), and as the views show it ("0.31 ms"), whole milliseconds
// where only those were measured.
QString millisecondsFromMicros(qint64 micros);
QString latencyCaption(qint64 micros, bool wholeMs);

#endif // ZENTIRO_MICROSTEXT_H
