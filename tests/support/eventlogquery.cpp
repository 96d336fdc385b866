// SPDX-License-Identifier: MIT
#include "support/eventlogquery.h"

#include "alerts/eventlog.h"

namespace EventLogQuery {

// Scans an event log by index: one function counts the entries whose note matches exactly, the
// other stops at the first change to Down for an address.
int noteCount(const EventLog &events, const QString &text)
{
    int count = 0;
    for (int i = 0; i < events.size(); ++i)
        count += events.at(i).note == text ? 1 : 0;
    return count;
}

bool wentDown(const EventLog &events, const QString &target)
{
    for (int i = 0; i < events.size(); ++i) {
        if (events.at(i).address == target && events.at(i).to == State::Down)
            return true;
    }
    return false;
}

} // namespace EventLogQuery
