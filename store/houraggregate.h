// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HOURAGGREGATE_H
#define ZENTIRO_HOURAGGREGATE_H

#include "store/minuteaggregate.h"

#include <QByteArray>
#include <QVector>

// A target's hour as far ranges need it: the hour's totals and, per minute,
// enough for a heat-map cell or a band point, so that a week of many targets
// or a month of one is read from a row per hour instead of one per minute.
struct HourAggregate
{
    static constexpr int minutesPerHour = 60;
    static constexpr qint64 hourMs = minutesPerHour * MinuteAggregate::minuteMs;

    struct Cell
    {
        qint64 sent = 0;
        qint64 lost = 0;
        qint64 meanMicros = -1; // -1 when nothing was answered

        bool operator==(const Cell &other) const
        {
            return sent == other.sent && lost == other.lost && meanMicros == other.meanMicros;
        }
    };

    qint64 startMs = 0;
    qint64 sent = 0;
    qint64 lost = 0;
    qint64 minMicros = -1; // -1 when nothing was answered
    qint64 maxMicros = -1;
    qint64 sumMicros = 0;
    QVector<Cell> cells = QVector<Cell>(minutesPerHour);

    // The hour (since the epoch) of a time, and of a minute number.
    static qint64 hourOf(qint64 timeMs);
    // Minutes of the hour starting at startMs, in any order; others ignored.
    static HourAggregate of(qint64 startMs, const QVector<MinuteAggregate> &minutes);
    void add(const MinuteAggregate &minute);

    qint64 answered() const { return sent - lost; }
    // -1 when nothing was answered.
    double meanMicros() const;
    // The hour as one merged minute (without the latency sketch).
    MinuteAggregate total() const;

    QByteArray encodeCells() const;
    // False, leaving the cells empty, when the blob is damaged.
    bool decodeCells(const QByteArray &blob);
};

#endif // ZENTIRO_HOURAGGREGATE_H
