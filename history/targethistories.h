// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETHISTORIES_H
#define ZENTIRO_TARGETHISTORIES_H

#include "history/samplehistory.h"

#include <QHash>
#include <QString>

#include <unordered_map>

// The sample history of every target address that has had a result, keyed
// by the address text exactly as the table holds it.
class TargetHistories
{
public:
    void record(const QString &address, qint64 timeMs, int latency);
    // The address's history, new and empty if it had none; it stays where it
    // is until it is dropped.
    SampleHistory &history(const QString &address);
    void drop(const QString &address);

    // Null if the address has no history. Valid until the next record or drop.
    const SampleHistory *find(const QString &address) const;
    int size() const { return histories.size(); }

    // Heap bytes held by the samples of all histories.
    qint64 bytesUsed() const;

private:
    struct AddressHash
    {
        std::size_t operator()(const QString &address) const { return qHash(address); }
    };
    // Its nodes never move, so a history's owner may keep it at hand.
    std::unordered_map<QString, SampleHistory, AddressHash> histories;
};

#endif // ZENTIRO_TARGETHISTORIES_H
