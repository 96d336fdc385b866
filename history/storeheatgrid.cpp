// SPDX-License-Identifier: MIT
#include "history/storeheatgrid.h"

#include "history/heatcells.h"

#include <limits>

StoreHeatGrid StoreHeatGrid::empty(const QStringList &rows, qint64 fromMs, int columns)
{
    StoreHeatGrid grid;
    grid.fromMs = fromMs;
    grid.columns = columns;
    grid.rows = rows;
    grid.cells.assign(std::size_t(rows.size()) * std::size_t(columns), HeatCells::noSample);
    return grid;
}

int StoreHeatGrid::cellOf(const HourAggregate::Cell &minute)
{
    if (minute.sent == 0)
        return HeatCells::noSample;
    if (minute.lost * 2 >= minute.sent)
        return HeatCells::lostCell;
    return int(qMin<qint64>(minute.meanMicros, std::numeric_limits<int>::max()));
}

void StoreHeatGrid::fill(int row, const QVector<HourAggregate> &hours)
{
    const qint64 rowStart = qint64(row) * columns;
    for (const HourAggregate &hour : hours) {
        const qint64 firstColumn = (hour.startMs - fromMs) / MinuteAggregate::minuteMs;
        for (int minute = 0; minute < HourAggregate::minutesPerHour; ++minute) {
            const qint64 column = firstColumn + minute;
            if (column >= 0 && column < columns)
                cells[std::size_t(rowStart + column)] = cellOf(hour.cells.at(minute));
        }
    }
}
