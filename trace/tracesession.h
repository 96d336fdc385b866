// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACESESSION_H
#define ZENTIRO_TRACESESSION_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

#include "trace/tracepath.h"

class QThread;
class TraceWorker;

namespace icmp {
class TracePlatform;
}

// A continuous trace toward one target, widget-free: rounds on a thread of
// its own, the path and figures kept here, reverse names looked up off this
// thread. Stopping never waits for the round under way.
class TraceSession : public QObject
{
    Q_OBJECT

public:
    // target in network order; rounds 0 runs until stopped.
    TraceSession(std::uint32_t target, icmp::TracePlatform &platform, QObject *parent = nullptr);
    ~TraceSession() override;

    void setRounds(int rounds) { roundLimit = rounds; }
    void setLookUpNames(bool lookUp) { lookUpNames = lookUp; }
    void start();
    void stop();
    // Blocks until the round under way has ended: for a program about to exit.
    void waitForThread();

    std::uint32_t target() const { return targetAddress; }
    const TracePath &path() const { return tracePath; }
    int rounds() const { return roundCount; }
    bool isRunning() const { return thread != nullptr; }
    // Dotted text of an address in network order.
    static QString addressText(std::uint32_t address);

signals:
    void updated();
    void failed(const QString &reason);
    // The rounds asked for are done, or the trace failed.
    void finished();

private:
    void takeRound(const QVector<TraceRound::Hop> &round);
    void lookUpNewNames();
    void end();

    const std::uint32_t targetAddress;
    icmp::TracePlatform &platform;
    TracePath tracePath;
    QPointer<TraceWorker> worker;
    QThread *thread = nullptr;
    QPointer<QThread> lastThread;
    int roundLimit = 0;
    int roundCount = 0;
    bool lookUpNames = true;
    QVector<std::uint32_t> asked;
};

#endif // ZENTIRO_TRACESESSION_H
