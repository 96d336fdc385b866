// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_EVENTLOGQUERY_H
#define ZENTIRO_EVENTLOGQUERY_H

#include <QString>

class EventLog;

// What the tests ask of an event log.
namespace EventLogQuery {

// How many notes read exactly text.
int noteCount(const EventLog &events, const QString &text);
// Whether the target went down at some point.
bool wentDown(const EventLog &events, const QString &target);

} // namespace EventLogQuery

#endif // ZENTIRO_EVENTLOGQUERY_H
