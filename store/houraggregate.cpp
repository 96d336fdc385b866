// SPDX-License-Identifier: MIT
#include "store/houraggregate.h"

#include "store/varint.h"

#include <cmath>

// Folds minute aggregates into one hour, as running totals plus a cell per minute, and turns the
// cells into a compact blob and back. startMs has to be set before the first add(), because it
// decides which minutes belong and which cell each one fills; of() takes care of that. total()
// passes the sums on as a MinuteAggregate. Times before the epoch round down, so -1 ms lies in
// hour -1 and not in hour 0.
qint64 HourAggregate::hourOf(qint64 timeMs)
{
    return timeMs >= 0 ? timeMs / hourMs : -((-timeMs + hourMs - 1) / hourMs);
}

HourAggregate HourAggregate::of(qint64 startMs, const QVector<MinuteAggregate> &minutes)
{
    HourAggregate hour;
    hour.startMs = startMs;
    for (const MinuteAggregate &minute : minutes)
        hour.add(minute);
    return hour;
}

void HourAggregate::add(const MinuteAggregate &minute)
{
    const qint64 offset = minute.startMs - startMs;
    if (offset < 0 || offset >= hourMs)
        return;
    // The range check above keeps the index within 0 to 59: an offset of 125000 ms gives cell 2.
    // Add a minute once only, as its cell is overwritten while the totals below keep growing.
    Cell &cell = cells[int(offset / MinuteAggregate::minuteMs)];
    cell.sent = minute.sent;
    cell.lost = minute.lost;
    cell.meanMicros = minute.answered() > 0 ? qint64(std::llround(minute.meanMicros())) : -1;
    if (minute.answered() > 0) {
        // The -1 of an hour without answers would win a plain qMin, so the first answered minute
        // sets the minimum outright. The maximum needs no such test, since -1 loses to real times.
        minMicros = minMicros < 0 ? minute.minMicros : qMin(minMicros, minute.minMicros);
        maxMicros = qMax(maxMicros, minute.maxMicros);
    }
    sent += minute.sent;
    lost += minute.lost;
    sumMicros += minute.sumMicros;
}

// Divides the hour's sum by its answers, so a minute with many answers weighs more than one with
// few.
double HourAggregate::meanMicros() const
{
    return answered() > 0 ? double(sumMicros) / double(answered()) : -1.0;
}

MinuteAggregate HourAggregate::total() const
{
    MinuteAggregate merged;
    merged.startMs = startMs;
    merged.sent = sent;
    merged.lost = lost;
    merged.minMicros = minMicros;
    merged.maxMicros = maxMicros;
    merged.sumMicros = sumMicros;
    return merged;
}

// Per minute its count sent; when some were, the lost, and when some of
// those were answered, the mean.
QByteArray HourAggregate::encodeCells() const
{
    QByteArray out;
    for (const Cell &cell : cells) {
        Varint::append(out, quint64(cell.sent));
        // A minute with nothing sent ends here as a single zero; one with 60 sent and 60 lost
        // writes two numbers and no mean.
        if (cell.sent == 0)
            continue;
        Varint::append(out, quint64(cell.lost));
        if (cell.lost < cell.sent)
            Varint::append(out, quint64(qMax<qint64>(cell.meanMicros, 0)));
    }
    return out;
}

bool HourAggregate::decodeCells(const QByteArray &blob)
{
    QVector<Cell> decoded(minutesPerHour);
    int position = 0;
    for (Cell &cell : decoded) {
        quint64 value = 0;
        if (!Varint::read(blob, position, value))
            break;
        cell.sent = qint64(value);
        // These conditions mirror encodeCells(): a number is read only where one was written, or
        // all later cells would shift.
        if (cell.sent > 0 && !Varint::read(blob, position, value))
            break;
        cell.lost = cell.sent > 0 ? qint64(value) : 0;
        if (cell.lost < cell.sent && !Varint::read(blob, position, value))
            break;
        cell.meanMicros = cell.lost < cell.sent ? qint64(value) : -1;
        // Only a blob that ends exactly with the last cell counts as whole; a short one or one
        // with bytes left over falls through to the reset.
        if (&cell == &decoded.last() && position == blob.size()) {
            cells = decoded;
            return true;
        }
    }
    cells = QVector<Cell>(minutesPerHour);
    return false;
}
