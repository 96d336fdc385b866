// SPDX-License-Identifier: MIT
#include "history/historycsv.h"

#include "history/samplehistory.h"
#include "text/isotime.h"
#include "text/microstext.h"

#include <QSaveFile>

namespace HistoryCsv {

// Turns a history into CSV in memory, which write() then puts on disk through a temporary file.
QByteArray text(const SampleHistory &history)
{
    QByteArray csv("time,latency_ms\n");
    csv.reserve(csv.size() + history.size() * 40);
    for (int index = 0; index < history.size(); ++index) {
        const Sample sample = history.at(index);
        csv += isoLocalTime(sample.timeMs, IsoPrecision::Milliseconds).toLatin1();
        csv += ',';
        // Samples measured finer than a millisecond are written from micros, others as the whole
        // number; a negative latency adds nothing.
        if (sample.latency >= 0 && !sample.wholeMs)
            csv += millisecondsFromMicros(sample.micros).toLatin1();
        else if (sample.latency >= 0)
            csv += QByteArray::number(sample.latency);
        csv += '\n';
    }
    return csv;
}

bool write(const SampleHistory &history, const QString &path, QString *error)
{
    QSaveFile file(path);
    // QSaveFile replaces the target only in commit(), so a failure at any step leaves an existing
    // file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(text(history)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace HistoryCsv
