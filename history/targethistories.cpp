// SPDX-License-Identifier: MIT
#include "history/targethistories.h"

void TargetHistories::record(const QString &address, qint64 timeMs, int latency)
{
    histories[address].append(timeMs, latency);
}

void TargetHistories::drop(const QString &address)
{
    histories.remove(address);
}

const SampleHistory *TargetHistories::find(const QString &address) const
{
    const auto entry = histories.constFind(address);
    return entry == histories.constEnd() ? nullptr : &entry.value();
}

qint64 TargetHistories::bytesUsed() const
{
    qint64 bytes = 0;
    for (const SampleHistory &history : histories)
        bytes += qint64(sizeof(SampleHistory)) + history.bytesUsed();
    return bytes;
}
