// SPDX-License-Identifier: MIT
#include "history/outages.h"

#include "history/samplehistory.h"

qint64 Outage::lengthMs(qint64 nowMs) const
{
    // An ongoing outage is measured up to nowMs; a now before its start gives 0.
    return qMax<qint64>(0, (ongoing() ? nowMs : endMs) - startMs);
}

QVector<Outage> findOutages(const SampleHistory &history, const StateRules &rules)
{
    QVector<Outage> outages;
    TargetState state(rules);
    // Where the current run of lost replies began.
    qint64 lostSinceMs = 0;
    bool down = false;
    for (int index = 0; index < history.size(); ++index) {
        const Sample sample = history.at(index);
        // Must come before state.add, which changes the run. The outage then starts at its first
        // lost reply, not at the later one that counts it as down.
        if (sample.latency < 0 && state.lostRun() == 0)
            lostSinceMs = sample.timeMs;
        const std::optional<State> changed = state.add(sample.latency);
        if (!changed)
            continue;
        if (*changed == State::Down) {
            outages.append({lostSinceMs, -1, 0});
            // Changes to another state while no outage is open are passed over.
            down = true;
        } else if (down) {
            outages.last().endMs = sample.timeMs;
            outages.last().lostReplies = state.outageLost();
            down = false;
        }
    }
    // An outage still open gets its losses so far.
    if (down)
        outages.last().lostReplies = state.outageLost();
    return outages;
}
