// SPDX-License-Identifier: MIT
#include "history/targethistories.h"

// Keeps one sample history per address text and makes it on first use, so recording needs no
// earlier registration, while find never adds an entry.
void TargetHistories::record(const QString &address, qint64 timeMs, int latency)
{
    history(address).append(timeMs, latency);
}

SampleHistory &TargetHistories::history(const QString &address)
{
    return histories[address];
}

void TargetHistories::drop(const QString &address)
{
    histories.erase(address);
}

const SampleHistory *TargetHistories::find(const QString &address) const
{
    const auto entry = histories.find(address);
    return entry == histories.cend() ? nullptr : &entry->second;
}

qint64 TargetHistories::bytesUsed() const
{
    qint64 bytes = 0;
    // Counts each history object and its samples, but not the map's own nodes and keys.
    for (const auto &entry : histories)
        bytes += qint64(sizeof(SampleHistory)) + entry.second.bytesUsed();
    return bytes;
}
