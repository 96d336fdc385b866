// SPDX-License-Identifier: MIT
#include "alerts/stateevent.h"

// Tests the rules in order: an initial event is silent, a change touching Down alerts, one
// touching Degraded follows degradedAlerts.
bool alerts(const StateEvent &event, bool degradedAlerts)
{
    if (event.initial)
        return false;
    if (event.to == State::Down || event.from == State::Down)
        return true;
    return degradedAlerts && (event.from == State::Degraded || event.to == State::Degraded);
}
