// SPDX-License-Identifier: MIT
#include "support/workerthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <climits>

#include "probe/pingworker.h"

#include <QTest>

// Each worker pings in a thread of its own and hands its results on through relay; WorkerThreads
// does the same for a list of addresses, one worker each. A run goes from start() to dispose(),
// which stops the worker, waits for the thread and then handles events still queued. The functions
// at the end make addresses and pull latencies out of recorded results.
WorkerThread::WorkerThread(PingWorker *worker) : probe(worker), address(worker->targetIp)
{
    // The stack size counts only if set before the thread starts.
    thread.setStackSize(PingWorker::threadStackSize);
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &PingWorker::startPing);
    QObject::connect(worker, &PingWorker::resultReady, &relay, &ResultRelay::resultReady);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
}

WorkerThread::~WorkerThread()
{
    dispose(ULONG_MAX);
}

void WorkerThread::start()
{
    thread.start();
}

bool WorkerThread::dispose(unsigned long timeoutMs)
{
    if (disposed)
        return true;
    // A thread that was never started emits no finished(), so the worker has to be deleted here.
    if (!thread.isRunning()) {
        disposed = true;
        delete probe;
        return true;
    }
    // quit() takes effect only when the thread is back in its event loop, so the worker is told to
    // stop first.
    probe->stop();
    thread.quit();
    // After a timeout disposed stays false, so dispose() can be tried again; the destructor does
    // so without a limit.
    if (!thread.wait(timeoutMs))
        return false;
    disposed = true;
    QCoreApplication::processEvents();
    return true;
}

bool WorkerThread::runToFirstResult()
{
    QElapsedTimer clock;
    clock.start();
    start();
    // wait() notices only signals that arrive while it runs, so the list is checked as well.
    const bool resulted = results.wait(10000) || !results.isEmpty();
    firstResultMs = clock.elapsed();
    // dispose() stands first so that it runs even without a result, and resulted keeps first() off
    // an empty list.
    return dispose() && resulted && results.first().at(0).toString() == address;
}

WorkerThreads::WorkerThreads(const QStringList &addresses)
{
    for (const QString &address : addresses)
        runs.push_back(std::make_unique<WorkerThread>(new PingWorker(address)));
}

WorkerThreads::WorkerThreads(const QStringList &addresses, icmp::Platform &platform)
{
    for (const QString &address : addresses)
        runs.push_back(std::make_unique<WorkerThread>(new PingWorker(address, platform)));
}

bool WorkerThreads::runFor(int milliseconds)
{
    start();
    QTest::qWait(milliseconds);
    return dispose();
}

void WorkerThreads::start()
{
    for (auto &run : runs)
        run->start();
}

bool WorkerThreads::dispose()
{
    bool ended = true;
    // With ended on the left, && would skip the remaining workers after one failure.
    for (auto &run : runs)
        ended = run->dispose() && ended;
    return ended;
}

int WorkerThreads::resultCount() const
{
    int count = 0;
    for (const auto &run : runs)
        count += run->results.size();
    return count;
}

QStringList WorkerThreads::shortOfReplies(int minimum) const
{
    QStringList addresses;
    for (const auto &run : runs) {
        const QList<int> values = latencies(run->results);
        if (values.size() < minimum || values.contains(-1))
            addresses.append(run->target());
    }
    return addresses;
}

QStringList testSubnetHosts(int first, int count)
{
    QStringList hosts;
    for (int host = first; host < first + count; ++host)
        hosts.append(QStringLiteral("127.1.2.%1").arg(host));
    return hosts;
}

QList<int> latencies(const QSignalSpy &results)
{
    QList<int> values;
    for (const QList<QVariant> &result : results)
        values.append(result.at(1).toInt());
    return values;
}
