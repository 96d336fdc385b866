// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LOGRECORD_H
#define ZENTIRO_LOGRECORD_H

#include <QString>
#include <QtGlobal>

// One line of the result log: a target's change of state or one probe's
// result. Fields that do not apply keep their "none" values and are left
// empty in the file.
struct LogRecord
{
    qint64 timeMs = 0; // milliseconds since the epoch; also decides the day's file
    QString kind;      // "state" or "result"
    QString address;
    QString name;
    QString from;
    QString to;
    int latencyMs = -2;   // negative: none (-2) or a lost reply
    // The same to the microsecond where it was measured so; negative: whole ms.
    qint64 latencyMicros = -1;
    qint64 outageMs = -1; // negative: none
    int lostReplies = -1; // negative: none
};

#endif // ZENTIRO_LOGRECORD_H
