// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HEATCELLS_H
#define ZENTIRO_HEATCELLS_H

#include <QtGlobal>

#include <limits>

class SampleHistory;

// One cell per second of a target's history, for the heat map. A cell holds
// the latency of its second's result, lostCell when a reply was lost there,
// or noSample. Results arrive about once a second but not on the second, so a
// result also fills the seconds after it that have none, up to holdSeconds
// in all; a pause of probing shows as a run of empty cells.
namespace HeatCells {

constexpr int noSample = std::numeric_limits<int>::min();
constexpr int lostCell = -1;
constexpr int holdSeconds = 3;

// Second (since the epoch) of a time in milliseconds.
qint64 secondOf(qint64 timeMs);

// Fills cells[0 .. count - 1] for the seconds firstSecond onwards. Within one
// second a loss outweighs replies, and the slowest reply the others.
void fill(const SampleHistory &history, qint64 firstSecond, int *cells, int count);

// The cell of one second.
int cell(const SampleHistory &history, qint64 second);

} // namespace HeatCells

#endif // ZENTIRO_HEATCELLS_H
