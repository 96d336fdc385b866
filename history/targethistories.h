// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETHISTORIES_H
#define ZENTIRO_TARGETHISTORIES_H

#include "history/samplehistory.h"

#include <QHash>
#include <QString>

// The sample history of every target address that has had a result, keyed
// by the address text exactly as the table holds it.
class TargetHistories
{
public:
    void record(const QString &address, qint64 timeMs, int latency);
    void drop(const QString &address);

    // Null if the address has no history. Valid until the next record or drop.
    const SampleHistory *find(const QString &address) const;
    int size() const { return histories.size(); }

    // Heap bytes held by the samples of all histories.
    qint64 bytesUsed() const;

private:
    QHash<QString, SampleHistory> histories;
};

#endif // ZENTIRO_TARGETHISTORIES_H
