// SPDX-License-Identifier: MIT
#include "trace/outagetracer.h"

#include <QHostAddress>
#include <QtEndian>

#include "core/monitoringcore.h"
#include "trace/tracereport.h"
#include "trace/tracesession.h"

// Compares the core's down targets with the set it remembers and traces the new ones.
// statesChanged queues an address in waiting and its time in downSince, startWaiting turns queued
// addresses into sessions while slots are free, and traced stores the outcome, passes it to the
// core and calls startWaiting again. The running count links the last two: it goes up before a
// session starts and down when it finishes.
OutageTracer::OutageTracer(MonitoringCore &core, icmp::TracePlatform &platform, QObject *parent)
    : QObject(parent), core(core), platform(platform)
{
    connect(&core, &MonitoringCore::statesChanged, this, &OutageTracer::statesChanged);
    // Targets down already when tracing begins went down untraced.
    const TargetStates &states = core.monitor();
    lastDownCount = states.count(State::Down);
    for (const QString &address : states.addresses()) {
        if (states.state(address) == State::Down)
            down.insert(address);
    }
}

QString OutageTracer::noteText(const QString &address, const KeptPath &path)
{
    if (path.lastHop == 0)
        return QStringLiteral("%1 断线时的路由跟踪：没有一跳应答").arg(address);
    return QStringLiteral("%1 断线时的路由跟踪：最后应答的是第 %2 跳 %3")
        .arg(address)
        .arg(path.lastHop)
        .arg(path.lastAddress);
}

void OutageTracer::statesChanged()
{
    // Walks the targets only when the count of down ones moved: a result
    // each that changes nothing costs nothing.
    const TargetStates &states = core.monitor();
    const int downCount = states.count(State::Down);
    if (downCount == lastDownCount)
        return;
    lastDownCount = downCount;
    QSet<QString> nowDown;
    for (const QString &address : states.addresses()) {
        if (states.state(address) != State::Down)
            continue;
        nowDown.insert(address);
        // A target that recovers and falls again while still queued keeps its one place and its
        // first time.
        if (!down.contains(address) && !waiting.contains(address)) {
            waiting.append(address);
            downSince.insert(address, core.now());
        }
    }
    down = nowDown;
    startWaiting();
}

void OutageTracer::startWaiting()
{
    while (running < tracesAtOnce && !waiting.isEmpty()) {
        const QString address = waiting.takeFirst();
        QHostAddress target;
        // An address that is not IPv4 leaves the queue without taking a slot.
        if (!target.setAddress(address) || target.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        auto *session = new TraceSession(qToBigEndian(target.toIPv4Address()), platform, this);
        session->setRounds(rounds);
        session->setLookUpNames(false);
        const qint64 downMs = downSince.take(address);
        // Connected and counted before start(), so even a session that finishes at once is handled
        // in order. The lambda carries the time, as take() has already removed it from downSince.
        connect(session, &TraceSession::finished, this,
                [this, address, downMs, session] { traced(address, downMs, session); });
        ++running;
        session->start();
    }
}

void OutageTracer::traced(const QString &address, qint64 downMs, TraceSession *session)
{
    --running;
    KeptPath path;
    path.downMs = downMs;
    const int last = session->path().lastAnswering();
    if (last >= 0) {
        // The index counts from 0, so index 6 is hop 7. With no answer at all lastHop stays 0, the
        // case noteText tests for.
        path.lastHop = last + 1;
        path.lastAddress = TraceSession::addressText(session->path().path().at(last).address);
    }
    path.report = TraceReport::text(*session);
    kept[address].append(path);
    core.outagePaths().keep(address, {downMs, path.lastHop, path.lastAddress});
    core.addNote(noteText(address, path));
    // This may still be inside the session's own finished signal, so its deletion waits for the
    // event loop.
    session->deleteLater();
    startWaiting();
}
