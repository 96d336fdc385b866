// SPDX-License-Identifier: MIT
#include "store/storereport.h"

#include "store/samplestore.h"
#include "text/csvfield.h"
#include "text/microstext.h"

#include <algorithm>

namespace {
// Condenses each target's minute aggregates into one row of availability, outages and round trips.
// build() fetches the minutes from the store, has rowOf() count them and sorts the rows; csv()
// writes rows in the order it is given.
constexpr double percent = 100.0;
constexpr double median = 0.5;
constexpr double slowTail = 0.95;

QByteArray millisecondsField(double micros)
{
    // Half is added so that the cast rounds to nearest: 1234.6 becomes 1235. A negative value
    // leaves the field empty.
    return micros < 0 ? QByteArray() : millisecondsFromMicros(qint64(micros + 0.5)).toLatin1();
}
} // namespace

namespace StoreReport {

// A minute with probes and no answer is down; a run of them, unbroken by
// a minute without probes, is one outage.
Row rowOf(const QString &target, const QVector<MinuteAggregate> &minutes)
{
    Row row;
    row.target = target;
    MinuteAggregate all;
    qint64 downMinutes = 0;
    qint64 run = 0;
    qint64 previousStart = 0;
    for (const MinuteAggregate &minute : minutes) {
        if (minute.sent == 0)
            continue;
        ++row.probedMinutes;
        all.merge(minute);
        const bool down = minute.answered() == 0;
        // Relies on the minutes being in ascending order. A skipped minute does not update
        // previousStart, so the next difference is too large and the run breaks.
        const bool follows = minute.startMs - previousStart == MinuteAggregate::minuteMs;
        previousStart = minute.startMs;
        if (!down) {
            run = 0;
            continue;
        }
        ++downMinutes;
        // Down, down, up, down gives runs of 1, 2, 0, 1: two outages, the longest 2 minutes.
        run = follows && run > 0 ? run + 1 : 1;
        if (run == 1)
            ++row.outages;
        row.longestOutageMinutes = qMax(row.longestOutageMinutes, run);
    }
    // 20 probed minutes with 1 down give 95; with none probed the default of 100 stays.
    if (row.probedMinutes > 0)
        row.availabilityPercent = percent * double(row.probedMinutes - downMinutes) / double(row.probedMinutes);
    row.p50Micros = all.sketch.quantile(median);
    row.p95Micros = all.sketch.quantile(slowTail);
    return row;
}

QVector<Row> build(SampleStore &store, qint64 fromMs, qint64 toMs)
{
    QVector<Row> rows;
    for (const QString &target : store.targets()) {
        // The end is exclusive, so a minute starting exactly at toMs is not asked for.
        const QVector<MinuteAggregate> minutes = store.aggregates(target, fromMs, toMs - 1);
        if (!minutes.isEmpty())
            rows.append(rowOf(target, minutes));
    }
    sortWorstFirst(rows);
    return rows;
}

void sortWorstFirst(QVector<Row> &rows)
{
    // Rows equal in all three keys keep the order they had.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &one, const Row &other) {
        if (one.availabilityPercent != other.availabilityPercent)
            return one.availabilityPercent < other.availabilityPercent;
        if (one.outages != other.outages)
            return one.outages > other.outages;
        return one.p95Micros > other.p95Micros;
    });
}

QByteArray csv(const QVector<Row> &rows)
{
    QByteArray text("target,availability_percent,outages,longest_outage_minutes,p50_ms,p95_ms\n");
    for (const Row &row : rows) {
        text += csvField(row.target).toUtf8() + ',' + QByteArray::number(row.availabilityPercent, 'f', 3) + ','
            + QByteArray::number(row.outages) + ',' + QByteArray::number(row.longestOutageMinutes) + ','
            + millisecondsField(row.p50Micros) + ',' + millisecondsField(row.p95Micros) + '\n';
    }
    return text;
}

} // namespace StoreReport
