// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETFEED_H
#define ZENTIRO_TARGETFEED_H

#include "alerts/stateevent.h"
#include "alerts/targetmonitor.h"
#include "metrics/metricsstore.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class MetricsServer;

// Where the probe results go, in the window and without one: the targets'
// states and the Prometheus metrics, kept in step. The endpoint only runs
// once listen() is asked for.
class TargetFeed
{
public:
    TargetFeed();
    ~TargetFeed();
    TargetFeed(const TargetFeed &) = delete;
    TargetFeed &operator=(const TargetFeed &) = delete;

    // Both begin every state again from Unknown; the counters carry on.
    void probingStarted();
    void probingStopped();
    // Targets that get no probes this time: shown down, and counted, until
    // probing stops or starts again.
    void notProbed(const QStringList &addresses);
    // latency in ms, negative for a lost reply; the changes of state it made.
    QVector<StateEvent> result(const QString &address, int latency, qint64 timeMs);
    // The target left the list: its state and every series of it go.
    void forget(const QString &address);
    // A target's name label; a target first seen takes its label from the
    // name source, when one is set.
    void setName(const QString &address, const QString &name);
    void setNameSource(std::function<QString(const QString &address)> source);
    void setRules(const StateRules &rules);

    // "ADDRESS:PORT"; false with *error set when nothing could listen there.
    bool listen(const QString &addressPort, QString *error);
    void stopListening();
    // The bound port while listening, else 0.
    int listeningPort() const;

    const TargetMonitor &monitor() const { return states; }
    const MetricsStore &metrics() const { return store; }

private:
    void dropUpStates();

    TargetMonitor states;
    MetricsStore store;
    std::unique_ptr<MetricsServer> server;
    std::function<QString(const QString &address)> nameSource;
    QStringList unprobed;
};

#endif // ZENTIRO_TARGETFEED_H
