// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_OUTAGES_H
#define ZENTIRO_OUTAGES_H

#include "alerts/targetstate.h"

#include <QVector>
#include <QtGlobal>

class SampleHistory;

// One down period of a target, in milliseconds since the epoch.
struct Outage
{
    // The first lost reply of the run that made the target down.
    qint64 startMs;
    // The result that brought it back; -1 while it is still down.
    qint64 endMs;
    int lostReplies;

    bool ongoing() const { return endMs < 0; }
    // Up to nowMs while it lasts.
    qint64 lengthMs(qint64 nowMs) const;

    bool operator==(const Outage &other) const
    {
        return startMs == other.startMs && endMs == other.endMs && lostReplies == other.lostReplies;
    }
    bool operator!=(const Outage &other) const { return !(*this == other); }
};

// The outages among the kept samples, oldest first, judged by the rules as
// the results came. The replay starts with the oldest sample kept, so an
// outage older than that shows from there on.
QVector<Outage> findOutages(const SampleHistory &history, const StateRules &rules);

#endif // ZENTIRO_OUTAGES_H
