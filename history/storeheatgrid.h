// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STOREHEATGRID_H
#define ZENTIRO_STOREHEATGRID_H

#include "store/houraggregate.h"

#include <QStringList>
#include <QVector>


// The far heat map's cells: one line per target, one cell per minute from
// fromMs, read from the store's hourly roll-up. A cell holds the minute's
// mean round trip in µs, HeatCells::lostCell when at least half of its
// replies were lost, or HeatCells::noSample.
struct StoreHeatGrid
{
    qint64 fromMs = 0; // the first column's minute
    int columns = 0;
    QStringList rows;
    // Row by row; shared, not copied, as the grid goes to the view.
    QVector<int> cells;

    static StoreHeatGrid empty(const QStringList &rows, qint64 fromMs, int columns);
    static int cellOf(const HourAggregate::Cell &minute);

    bool isEmpty() const { return cells.empty(); }
    int at(int row, int column) const { return cells.at(row * columns + column); }
    // Sets a row's cells from its hours (in any order); minutes outside stay.
    void fill(int row, const QVector<HourAggregate> &hours);
};

#endif // ZENTIRO_STOREHEATGRID_H
