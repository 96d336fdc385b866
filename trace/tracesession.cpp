// SPDX-License-Identifier: MIT
#include "trace/tracesession.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QThread>

#include "trace/traceworker.h"

#include <QtEndian>

// Keeps the path, its figures and the round count on the session's own thread while a TraceWorker
// probes on another. Rounds arrive as queued signals in takeRound(), which updates the path and
// hands the worker its next hop count. A null `thread` means not running; stop() only lets go of
// the worker and thread, which delete themselves later, so a new start() can follow at once.
TraceSession::TraceSession(std::uint32_t target, icmp::TracePlatform &platform, QObject *parent)
    : QObject(parent), targetAddress(target), platform(platform)
{
    // A queued signal copies its arguments, so Qt must know this type before the first round
    // crosses threads.
    qRegisterMetaType<QVector<TraceRound::Hop>>();
}

TraceSession::~TraceSession()
{
    stop();
}

void TraceSession::start()
{
    if (worker)
        return;
    thread = new QThread;
    worker = new TraceWorker(platform, targetAddress);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &TraceWorker::run);
    connect(worker, &TraceWorker::roundDone, this, &TraceSession::takeRound);
    connect(worker, &TraceWorker::failed, this, &TraceSession::failed);
    connect(worker, &TraceWorker::finished, this, &TraceSession::end);
    // The thread and its worker go once the round under way has ended.
    connect(worker, &TraceWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    lastThread = thread;
    thread->start();
}

void TraceSession::waitForThread()
{
    // stop() clears `thread` but not this pointer, so a stopped thread can still be waited for. It
    // turns null once the thread object is deleted.
    if (lastThread)
        lastThread->wait();
}

void TraceSession::stop()
{
    if (!thread)
        return;
    // Gone already when its thread ended first.
    if (worker) {
        // Cut first, so that the worker's later finished() cannot end a trace started in the
        // meantime.
        disconnect(worker, nullptr, this, nullptr);
        worker->stop();
    }
    worker = nullptr;
    thread = nullptr;
}

QString TraceSession::addressText(std::uint32_t address)
{
    return QHostAddress(qFromBigEndian(address)).toString();
}

void TraceSession::takeRound(const QVector<TraceRound::Hop> &round)
{
    tracePath.apply(round, QDateTime::currentDateTime());
    ++roundCount;
    // Null when a round queued before stop() is delivered after it.
    if (worker)
        worker->setHops(tracePath.hopsToProbe());
    lookUpNewNames();
    emit updated();
    if (roundLimit > 0 && roundCount >= roundLimit)
        end();
}

void TraceSession::lookUpNewNames()
{
    if (!lookUpNames)
        return;
    for (const TracePath::Hop &hop : tracePath.path()) {
        // Address 0 is a hop that has not answered. The rest are asked about once, even if the
        // lookup fails.
        if (hop.address == 0 || asked.contains(hop.address))
            continue;
        const std::uint32_t address = hop.address;
        asked.append(address);
        // On the toolkit's own threads: never on this one.
        QHostInfo::lookupHost(addressText(address), this, [this, address](const QHostInfo &info) {
            // Without a name the lookup gives back the address text itself, which is not worth
            // showing as one.
            if (info.error() == QHostInfo::NoError && info.hostName() != addressText(address)) {
                tracePath.setName(address, info.hostName());
                emit updated();
            }
        });
    }
}

void TraceSession::end()
{
    // Read before stop() clears it. When the round limit has already ended the trace, a second
    // call emits nothing.
    const bool wasRunning = thread != nullptr;
    stop();
    if (wasRunning)
        emit finished();
}
