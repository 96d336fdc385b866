// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETSTATES_H
#define ZENTIRO_TARGETSTATES_H

#include "alerts/stateevent.h"
#include "alerts/targetstate.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstddef>

// The states of every target by address, fed with their results. Times are
// given with each result, in milliseconds since the epoch, so that no clock
// hides in here.
class TargetStates
{
public:
    // The changes this result made (none or one); *now, when given, becomes
    // the target's state after it.
    QVector<StateEvent> result(const QString &address, int latency, qint64 timeMs,
                               State *now = nullptr);

    // A pause and a restart begin again from Unknown: both drop every state.
    void startProbing();
    void stopProbing();
    // The row went away or its address changed: its state ends without an event.
    void forget(const QString &address);

    // Every target judges its next results by these, keeping its state.
    void setRules(const StateRules &rules);
    const StateRules &rules() const { return stateRules; }

    // Targets with at least one result, by state.
    int count(State state) const { return counts[index(state)]; }
    // Unknown for a target without a result.
    State state(const QString &address) const;
    // The targets with a state, in no particular order.
    QStringList addresses() const { return targets.keys(); }

private:
    struct Target
    {
        explicit Target(const StateRules &rules = StateRules()) : state(rules) {}
        TargetState state;
        // The first lost reply of the current run of losses, and of the run
        // that made the target down.
        qint64 lossRunStartMs = 0;
        qint64 outageStartMs = 0;
    };

    StateEvent event(const QString &address, const Target &target, State from,
                     qint64 timeMs) const;
    static constexpr std::size_t stateCount = 4; // Unknown to Down
    static std::size_t index(State state) { return static_cast<std::size_t>(state); }
    void clear();

    StateRules stateRules;
    QHash<QString, Target> targets;
    // Kept with every change: the tray asks after each one, and a walk of
    // every target then would make a mass outage quadratic.
    std::array<int, stateCount> counts{};
};

#endif // ZENTIRO_TARGETSTATES_H
