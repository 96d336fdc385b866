// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STOREDSAMPLE_H
#define ZENTIRO_STOREDSAMPLE_H

#include <QtGlobal>

// One result as the store keeps it: arrival time in milliseconds since the
// epoch and the round trip in microseconds, negative for a lost reply.
struct StoredSample
{
    qint64 timeMs = 0;
    qint64 micros = -1;

    bool lost() const { return micros < 0; }
    bool operator==(const StoredSample &other) const
    {
        return timeMs == other.timeMs && micros == other.micros;
    }
};

#endif // ZENTIRO_STOREDSAMPLE_H
