#include "support/workerthread.h"

#include <QCoreApplication>

#include <climits>

#include "probe/pingworker.h"

WorkerThread::WorkerThread(PingWorker *worker) : probe(worker)
{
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
    if (!thread.isRunning()) {
        disposed = true;
        delete probe;
        return true;
    }
    probe->stop();
    thread.quit();
    if (!thread.wait(timeoutMs))
        return false;
    disposed = true;
    QCoreApplication::processEvents();
    return true;
}

bool WorkerThread::runToFirstResult()
{
    start();
    const bool resulted = results.wait(10000) || !results.isEmpty();
    return dispose() && resulted;
}

QList<int> latencies(const QSignalSpy &results)
{
    QList<int> values;
    for (const QList<QVariant> &result : results)
        values.append(result.at(1).toInt());
    return values;
}
