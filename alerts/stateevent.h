// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STATEEVENT_H
#define ZENTIRO_STATEEVENT_H

#include "alerts/targetstate.h"

#include <QString>
#include <QtGlobal>

// A change of a target's state, at the time of the result that made it.
struct StateEvent
{
    qint64 timeMs = 0;
    QString address;
    State from = State::Unknown;
    State to = State::Unknown;
    // The first state found after probing started: logged, never alerted.
    bool initial = false;
    // For a recovery (from Down): from the first lost reply of the run that
    // made it down to the recovering result, and the replies lost meanwhile.
    qint64 outageMs = 0;
    int lostReplies = 0;
    // Set for a note about the program itself (the log file failing) in
    // place of a change: no address, no states.
    QString note;

    bool isRecovery() const { return from == State::Down; }
    bool isNote() const { return !note.isEmpty(); }
};

// Whether the event deserves a notification: going down and coming back,
// and with degradedAlerts the changes between up and degraded as well.
bool alerts(const StateEvent &event, bool degradedAlerts);

#endif // ZENTIRO_STATEEVENT_H
