// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_OUTAGETRACER_H
#define ZENTIRO_OUTAGETRACER_H

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class MonitoringCore;
class TraceSession;

namespace icmp {
class TracePlatform;
}

// When a target goes down, one short trace toward it, kept with the outage:
// the event log gets a note of the last hop that answered. A few traces at a
// time; a mass outage waits its turn.
class OutageTracer : public QObject
{
    Q_OBJECT

public:
    static constexpr int rounds = 3;
    static constexpr int tracesAtOnce = 4;

    struct KeptPath
    {
        qint64 downMs = 0;
        int lastHop = 0; // 0 when no hop answered
        QString lastAddress;
        QString report;
    };

    OutageTracer(MonitoringCore &core, icmp::TracePlatform &platform, QObject *parent = nullptr);

    // The paths taken as the address went down, oldest first.
    QVector<KeptPath> paths(const QString &address) const { return kept.value(address); }
    // The line the event log gets for a kept path.
    static QString noteText(const QString &address, const KeptPath &path);

private:
    void statesChanged();
    void startWaiting();
    void traced(const QString &address, qint64 downMs, TraceSession *session);

    MonitoringCore &core;
    icmp::TracePlatform &platform;
    int lastDownCount = 0;
    QSet<QString> down;
    QStringList waiting;
    QHash<QString, qint64> downSince;
    int running = 0;
    QHash<QString, QVector<KeptPath>> kept;
};

#endif // ZENTIRO_OUTAGETRACER_H
