// SPDX-License-Identifier: MIT
#include "history/storeheatgrid.h"

#include "history/heatcells.h"

#include <limits>

// Lays hourly roll-ups out as a flat grid of minute cells, row after row. empty() marks every cell
// as without a sample, and fill() then overwrites those its hours cover.
StoreHeatGrid StoreHeatGrid::empty(const QStringList &rows, qint64 fromMs, int columns)
{
    StoreHeatGrid grid;
    grid.fromMs = fromMs;
    grid.columns = columns;
    grid.rows = rows;
    grid.cells.fill(HeatCells::noSample, rows.size() * columns);
    return grid;
}

int StoreHeatGrid::cellOf(const HourAggregate::Cell &minute)
{
    if (minute.sent == 0)
        return HeatCells::noSample;
    if (minute.lost * 2 >= minute.sent)
        return HeatCells::lostCell;
    // The cap keeps a huge mean from overflowing the int cell.
    return int(qMin<qint64>(minute.meanMicros, std::numeric_limits<int>::max()));
}

void StoreHeatGrid::fill(int row, const QVector<HourAggregate> &hours)
{
    const int rowStart = row * columns;
    for (const HourAggregate &hour : hours) {
        // Negative for an hour that began before the grid: 20 minutes early gives -20, so its
        // minutes 20 to 59 land in columns 0 to 39.
        const qint64 firstColumn = (hour.startMs - fromMs) / MinuteAggregate::minuteMs;
        for (int minute = 0; minute < HourAggregate::minutesPerHour; ++minute) {
            const qint64 column = firstColumn + minute;
            if (column >= 0 && column < columns)
                cells[rowStart + int(column)] = cellOf(hour.cells.at(minute));
        }
    }
}
