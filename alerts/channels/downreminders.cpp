// SPDX-License-Identifier: MIT
#include "alerts/channels/downreminders.h"

#include <algorithm>

// Remembers which addresses are down and when each channel was last told. track() adds an address
// that goes down, removes it on other changes and notes the time of its latest result; due() asks
// down() whether something is still down before it compares times.
void DownReminders::track(const QString &address, const QVector<StateEvent> &changes, qint64 nowMs)
{
    for (const StateEvent &event : changes) {
        if (event.to == State::Down && !event.initial)
            targets.insert(address, {event, nowMs});
        else
            targets.remove(address);
    }
    const auto found = targets.find(address);
    if (found != targets.end())
        found->lastResultMs = nowMs;
}

QVector<StateEvent> DownReminders::down(qint64 nowMs) const
{
    QVector<StateEvent> events;
    for (const Down &target : targets) {
        // An address without recent results is left out but not forgotten; a new result brings it
        // back.
        if (nowMs - target.lastResultMs <= staleMs)
            events.append(target.event);
    }
    std::sort(events.begin(), events.end(), [](const StateEvent &a, const StateEvent &b) {
        return a.timeMs != b.timeMs ? a.timeMs < b.timeMs : a.address < b.address;
    });
    return events;
}

void DownReminders::told(const QString &channelId, qint64 nowMs)
{
    lastTold.insert(channelId, nowMs);
}

bool DownReminders::due(const QString &channelId, qint64 intervalMs, qint64 nowMs)
{
    if (down(nowMs).isEmpty())
        return false;
    // Down since before the channel was known: counted from now.
    const auto last = lastTold.constFind(channelId);
    if (last == lastTold.constEnd()) {
        lastTold.insert(channelId, nowMs);
        return false;
    }
    if (nowMs - last.value() < intervalMs)
        return false;
    // Saying yes starts the next interval: at 600000 ms, told at 0, the answer is no at 599999,
    // yes at 600000, then no until 1200000.
    lastTold.insert(channelId, nowMs);
    return true;
}
