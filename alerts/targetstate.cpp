// SPDX-License-Identifier: MIT
#include "alerts/targetstate.h"

#include <algorithm>

// Judges one target from a stream of latencies, one result at a time. add() updates the runs of
// lost, answered and slow results, then either waits for recovery while the target is Down, or
// records the result in the loss window and tests for Down before degraded. record() keeps
// windowLost as a running count, so degraded() never walks the window. change() lets through just
// those results that move the state.
TargetState::TargetState(const StateRules &rules)
{
    setRules(rules);
}

void TargetState::setRules(const StateRules &newRules)
{
    // Compared before the assignment overwrites the old length. The stored bits and the ring index
    // make sense for one window length only.
    const bool sameWindow = newRules.lossWindow == rules.lossWindow;
    rules = newRules;
    // Fewer than one result in a row would change the state without a result.
    rules.downAfter = std::max(rules.downAfter, 1);
    rules.upAfter = std::max(rules.upAfter, 1);
    if (!sameWindow)
        clearWindow();
}

void TargetState::clearWindow()
{
    windowBits = 0;
    windowRing.clear();
    if (rules.lossWindow > wordWindow)
        windowRing.reserve(std::size_t(rules.lossWindow));
    windowNext = 0;
    windowFilled = 0;
    windowLost = 0;
}

std::optional<State> TargetState::add(int latency)
{
    const bool lost = latency < 0;
    lostInARow = lost ? lostInARow + 1 : 0;
    answeredInARow = lost ? 0 : answeredInARow + 1;
    // A lost reply is slower than any threshold.
    const bool slow = rules.latencyThresholdMs > 0 && (lost || latency > rules.latencyThresholdMs);
    slowInARow = slow ? slowInARow + 1 : 0;

    if (current == State::Down) {
        // The outage's losses are its own; the recovered target is judged afresh.
        if (lost) {
            ++lostInOutage;
            slowInARow = 0;
        }
        if (answeredInARow < rules.upAfter)
            return std::nullopt;
        // The recovering answers start the window afresh.
        for (int answer = 0; answer < std::min(answeredInARow, rules.lossWindow); ++answer)
            record(false);
        // The window holds no losses here, so a recovering target can turn Degraded only through
        // slow answers.
        return change(upState());
    }

    record(lost);
    if (lostInARow >= rules.downAfter) {
        // Starts from the whole run, so with downAfter 3 the outage opens at 3 and the next loss
        // makes it 4.
        lostInOutage = lostInARow;
        slowInARow = 0;
        clearWindow();
        return change(State::Down);
    }
    if (current == State::Unknown && answeredInARow < rules.upAfter)
        return std::nullopt;
    return change(upState());
}

void TargetState::record(bool lost)
{
    if (rules.lossWindow <= 0)
        return;
    const bool full = windowFilled == rules.lossWindow;
    if (rules.lossWindow <= wordWindow) {
        // The oldest flag, bit 19 for a window of 20, must leave the count before the shift moves
        // it out of reach.
        if (full)
            windowLost -= int((windowBits >> (rules.lossWindow - 1)) & 1u);
        windowBits = (windowBits << 1) | std::uint64_t(lost);
    } else if (!full) {
        windowRing.push_back(lost);
    } else {
        // Flags were appended in order, so once the ring is full windowNext points at the oldest.
        char &oldest = windowRing[std::size_t(windowNext)];
        windowLost -= oldest;
        oldest = lost;
        if (++windowNext == rules.lossWindow)
            windowNext = 0;
    }
    if (!full)
        ++windowFilled;
    windowLost += lost ? 1 : 0;
}

bool TargetState::degraded() const
{
    // Multiplied out to stay in integers: with 20 results and 10 %, two losses give 200 >= 200 and
    // count as lossy, one gives 100 and doesn't.
    const bool lossy = rules.lossPercent > 0 && rules.lossWindow > 0 && windowFilled >= rules.lossWindow
        && windowLost * 100 >= rules.lossPercent * rules.lossWindow;
    const bool slow = rules.latencyThresholdMs > 0 && slowInARow >= rules.slowAfter;
    return lossy || slow;
}

std::optional<State> TargetState::change(State next)
{
    if (next == current)
        return std::nullopt;
    current = next;
    return next;
}
