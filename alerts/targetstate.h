// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETSTATE_H
#define ZENTIRO_TARGETSTATE_H

#include <cstdint>
#include <optional>
#include <vector>

enum class State { Unknown, Up, Degraded, Down };

// When a target counts as down, up again or degraded.
struct StateRules
{
    // Consecutive lost replies that make a target down.
    int downAfter = 3;
    // Consecutive answers that bring it up from down or unknown.
    int upAfter = 1;
    // Loss over the last lossWindow results that makes an up target degraded;
    // judged only once the window is full, so that one early loss is no 50 %.
    int lossWindow = 20;
    int lossPercent = 10;
    // Latency above latencyThresholdMs for slowAfter results in a row (a lost
    // reply counts as slow) makes it degraded too; 0 turns the rule off.
    int latencyThresholdMs = 0;
    int slowAfter = 3;
};

// The state of one target judged from its results alone, one at a time.
// Down takes precedence over degraded. The losses of an outage are reported
// with its recovery, so they do not also make the recovered target degraded:
// the loss window and the run of slow results start afresh after it.
class TargetState
{
public:
    explicit TargetState(const StateRules &rules = StateRules());

    // latency in ms, negative for a lost reply; the new state if it changed.
    std::optional<State> add(int latency);

    // Keeps the state and the runs; a window of another length starts empty.
    void setRules(const StateRules &rules);
    const StateRules &stateRules() const { return rules; }

    State state() const { return current; }
    // Lost replies in a row up to now.
    int lostRun() const { return lostInARow; }
    // Replies lost in the current or latest down period, those that made it
    // down included.
    int outageLost() const { return lostInOutage; }

private:
    void clearWindow();
    void record(bool lost);
    bool degraded() const;
    State upState() const { return degraded() ? State::Degraded : State::Up; }
    std::optional<State> change(State next);

    StateRules rules;
    State current = State::Unknown;
    int lostInARow = 0;
    int answeredInARow = 0;
    int slowInARow = 0;
    int lostInOutage = 0;
    // The loss window: the latest results' "lost" flags, the newest in bit 0
    // of a word where the window fits in one (the usual case, no memory of
    // its own), else in a ring.
    static constexpr int wordWindow = 64;
    std::uint64_t windowBits = 0;
    std::vector<char> windowRing;
    int windowNext = 0;
    int windowFilled = 0;
    int windowLost = 0;
};

#endif // ZENTIRO_TARGETSTATE_H
