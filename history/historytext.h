// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HISTORYTEXT_H
#define ZENTIRO_HISTORYTEXT_H

#include <QString>
#include <QStringList>

class LatencyStatistics;
class SampleHistory;
struct Outage;

// The statistics as the window shows them, in Chinese like the rest of it.
namespace HistoryText {

// Stands for a figure that does not exist (no reply, no pair for jitter).
extern const QString none;

// "丢失 1/60（1.7%），最小/平均/最大 0/0.4/2 ms，抖动 0.3 ms" and shorter forms.
QString summary(const LatencyStatistics &statistics);

// The latency cell's tooltip: the last 60 samples and since the first.
QString tooltip(const SampleHistory *history);

// Column titles and the matching figures of one line of the statistics table:
// sent, lost, loss %, minimum, average, maximum, jitter.
QStringList tableHeaders();
QStringList tableCells(const LatencyStatistics &statistics);

// Column titles and the cells of one outage's line: start, end or "仍在中断"
// while it lasts, its length up to nowMs, the replies lost.
QStringList outageHeaders();
QStringList outageCells(const Outage &outage, qint64 nowMs);

// "12 ms" for a whole number, "0.4 ms" for a mean.
QString milliseconds(int value);
QString milliseconds(double value);

} // namespace HistoryText

#endif // ZENTIRO_HISTORYTEXT_H
