// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SAMPLESEQUENCE_H
#define ZENTIRO_SAMPLESEQUENCE_H

#include "history/samplehistory.h"

#include <QMetaType>
#include <QVector>

#include <functional>

class SampleHistory;

// Sample sequences for the history tests, written compactly.
namespace SampleSequence {

// "0:12 1:-1 2.5:14": arrival second (fractions allowed) and latency.
QVector<Sample> parse(const QString &text);

// count samples stepMs apart from firstMs, latency by index.
QVector<Sample> series(qint64 firstMs, int count, qint64 stepMs,
                       const std::function<int(int)> &latency);

SampleHistory history(const QVector<Sample> &samples);

} // namespace SampleSequence

Q_DECLARE_METATYPE(Sample)
Q_DECLARE_METATYPE(QVector<Sample>)

#endif // ZENTIRO_SAMPLESEQUENCE_H
