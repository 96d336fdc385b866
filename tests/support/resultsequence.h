// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_RESULTSEQUENCE_H
#define ZENTIRO_RESULTSEQUENCE_H

#include "alerts/stateevent.h"
#include "alerts/targetstate.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// Result sequences for the alert tests, written compactly, and the alerts'
// types for their data tables.
namespace ResultSequence {

// "5 - 3*- 16*40": latencies in ms, "-" for a lost reply, "n*" repeats.
QVector<int> parse(const QString &text);

// "unknown", "up", "degraded", "down".
QString word(State state);

} // namespace ResultSequence

Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(StateRules)
Q_DECLARE_METATYPE(StateEvent)

#endif // ZENTIRO_RESULTSEQUENCE_H
