// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STOREREPORT_H
#define ZENTIRO_STOREREPORT_H

#include "store/minuteaggregate.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class SampleStore;

// A day's or a week's account per target from the store's minutes:
// availability (minutes with an answer among those probed), outages (runs
// of minutes without one), and the median and 95th percentile round trip.
namespace StoreReport {

struct Row
{
    QString target;
    qint64 probedMinutes = 0;
    double availabilityPercent = 100.0;
    int outages = 0;
    qint64 longestOutageMinutes = 0;
    double p50Micros = -1; // -1 when nothing was answered
    double p95Micros = -1;
};

Row rowOf(const QString &target, const QVector<MinuteAggregate> &minutes);
// Every target the store knows that has minutes in [fromMs, toMs), worst
// first: least available, then most outages, then slowest p95.
QVector<Row> build(SampleStore &store, qint64 fromMs, qint64 toMs);
void sortWorstFirst(QVector<Row> &rows);
QByteArray csv(const QVector<Row> &rows);

} // namespace StoreReport

#endif // ZENTIRO_STOREREPORT_H
