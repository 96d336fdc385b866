// SPDX-License-Identifier: MIT
#include "monitoring/targetfeed.h"

#include "metrics/metricsserver.h"

#include <utility>

namespace {
// What zentiro_target_up shows for a state; anything else hides the series.
constexpr int upValue = 1;
constexpr int downValue = 0;
constexpr int unknownValue = -1;

int upFor(State state)
{
    switch (state) {
    case State::Up:
    case State::Degraded: // still answering
        return upValue;
    case State::Down:
        return downValue;
    case State::Unknown:
        break;
    }
    return unknownValue;
}
} // namespace

TargetFeed::TargetFeed() = default;

TargetFeed::~TargetFeed()
{
    // The endpoint's threads read the store: they end first.
    stopListening();
}

void TargetFeed::probingStarted()
{
    dropUpStates();
    states.startProbing();
}

void TargetFeed::probingStopped()
{
    dropUpStates();
    states.stopProbing();
}

void TargetFeed::notProbed(const QStringList &addresses)
{
    unprobed = addresses;
    for (const QString &address : addresses)
        store.setUp(address, downValue);
    store.setUnprobed(int(addresses.size()));
}

QVector<StateEvent> TargetFeed::result(const QString &address, int latency, qint64 timeMs)
{
    State now = State::Unknown;
    // The target's series is kept with its state: one look-up a result.
    void **series = nullptr;
    QVector<StateEvent> changes = states.result(address, latency, timeMs, &now, &series);
    if (!*series) {
        if (nameSource)
            store.setName(address, nameSource(address));
        *series = store.series(address);
    }
    store.recordResult(static_cast<MetricsStore::Series *>(*series), latency, upFor(now));
    return changes;
}

void TargetFeed::forget(const QString &address)
{
    states.forget(address);
    store.removeTarget(address);
}

void TargetFeed::setName(const QString &address, const QString &name)
{
    store.setName(address, name);
}

void TargetFeed::setNameSource(std::function<QString(const QString &address)> source)
{
    nameSource = std::move(source);
}

void TargetFeed::setRules(const StateRules &rules)
{
    states.setRules(rules);
    // The rules may have changed a state only with the next result, which
    // shows it then.
}

bool TargetFeed::listen(const QString &addressPort, QString *error)
{
    if (!server)
        server = std::make_unique<MetricsServer>(store);
    return server->listen(addressPort, error);
}

void TargetFeed::stopListening()
{
    if (server)
        server->stop();
}

int TargetFeed::listeningPort() const
{
    return server ? server->port() : 0;
}

void TargetFeed::dropUpStates()
{
    for (const QString &address : states.addresses())
        store.setUp(address, unknownValue);
    if (unprobed.isEmpty())
        return;
    for (const QString &address : qAsConst(unprobed))
        store.setUp(address, unknownValue);
    unprobed.clear();
    store.setUnprobed(0);
}
