// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HISTORYCSV_H
#define ZENTIRO_HISTORYCSV_H

#include <QByteArray>
#include <QString>

class SampleHistory;

// A target's samples as CSV: a header line, then one line per sample, oldest
// first, with the arrival time in ISO 8601 (local time with its UTC offset,
// to the millisecond) and the latency in ms, empty for a lost reply.
namespace HistoryCsv {

QByteArray text(const SampleHistory &history);

// Writes the file in one go; false with a reason in error if it fails.
bool write(const SampleHistory &history, const QString &path, QString *error);

} // namespace HistoryCsv

#endif // ZENTIRO_HISTORYCSV_H
