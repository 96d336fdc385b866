// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACEWORKER_H
#define ZENTIRO_TRACEWORKER_H

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>

#include "trace/traceround.h"

namespace icmp {
class TracePlatform;
}

// Runs rounds on the trace's own thread, one a second, until stopped. Its
// signals reach the session queued; a session gone takes its connections
// with it, so the thread may end after the session.
class TraceWorker : public QObject
{
    Q_OBJECT

public:
    TraceWorker(icmp::TracePlatform &platform, std::uint32_t target);

    void run();
    // From any thread: ends the rounds after the current one.
    void stop() { stopped = true; }
    void setHops(int hops) { hopsToProbe = hops; }

signals:
    void roundDone(const QVector<TraceRound::Hop> &round);
    void failed(const QString &reason);
    void finished();

private:
    icmp::TracePlatform &platform;
    const std::uint32_t target;
    std::atomic<bool> stopped { false };
    std::atomic<int> hopsToProbe;
};

#endif // ZENTIRO_TRACEWORKER_H
