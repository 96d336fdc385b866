// SPDX-License-Identifier: MIT
#include "alerts/targetstates.h"

#include <algorithm>

// Keeps one TargetState per address and turns its changes into events with times. result() creates
// a target on its first result, feeds the latency in, remembers when losses began and, on a
// change, moves the target between the per-state counts and builds the event. forget() and clear()
// adjust the same counts, which must match the stored states after each call.
QVector<StateEvent> TargetStates::result(const QString &address, int latency, qint64 timeMs,
                                          State *now)
{
    auto found = targets.find(address);
    if (found == targets.end()) {
        found = targets.insert(address, Target(stateRules));
        // Counted as Unknown first, so that the decrement on its first change has something to
        // take away.
        ++counts[index(State::Unknown)];
    }
    Target &target = found.value();

    // Read before add(), which overwrites it.
    const State from = target.state.state();
    const std::optional<State> changed = target.state.add(latency);
    if (target.state.lostRun() == 1)
        target.lossRunStartMs = timeMs;
    if (now)
        *now = target.state.state();
    if (!changed)
        return {};
    --counts[index(from)];
    ++counts[index(*changed)];
    // An outage dates from its first loss: with downAfter 3 and losses at 1000, 2000 and 3000 ms,
    // it starts at 1000, not at 3000.
    if (*changed == State::Down)
        target.outageStartMs = target.lossRunStartMs;
    return {event(address, target, from, timeMs)};
}

StateEvent TargetStates::event(const QString &address, const Target &target, State from,
                                qint64 timeMs) const
{
    StateEvent event;
    event.timeMs = timeMs;
    event.address = address;
    event.from = from;
    event.to = target.state.state();
    event.initial = from == State::Unknown;
    if (from == State::Down) {
        // A clock set back makes no negative outage.
        event.outageMs = std::max<qint64>(timeMs - target.outageStartMs, 0);
        event.lostReplies = target.state.outageLost();
    }
    return event;
}

void TargetStates::startProbing()
{
    clear();
}

void TargetStates::stopProbing()
{
    clear();
}

void TargetStates::clear()
{
    targets.clear();
    counts = {};
}

void TargetStates::forget(const QString &address)
{
    const auto found = targets.constFind(address);
    if (found == targets.cend())
        return;
    // The state is read before erase() invalidates the iterator.
    --counts[index(found.value().state.state())];
    targets.erase(found);
}

void TargetStates::setRules(const StateRules &rules)
{
    stateRules = rules;
    for (Target &target : targets)
        target.state.setRules(rules);
}

State TargetStates::state(const QString &address) const
{
    const auto found = targets.constFind(address);
    return found == targets.cend() ? State::Unknown : found.value().state.state();
}
