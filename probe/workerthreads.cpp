// SPDX-License-Identifier: MIT
#include "probe/workerthreads.h"

#include "platform/processlimits.h"
#include "probe/pingworker.h"
#include "probe/workerdispatcher.h"

#include <QAbstractEventDispatcher>
#include <QThread>

namespace WorkerThreads {

int room(int reserve)
{
    // Running out of descriptors would abort the process in the toolkit.
    return (ProcessLimits::descriptorsAvailable() - reserve) / descriptorsPerWorker;
}

PingWorker *start(const QString &address, QObject *threadOwner, Starter starter, const Connect &connect)
{
    auto *worker = new PingWorker(address);
    auto *thread = new QThread(threadOwner);
    thread->setStackSize(PingWorker::threadStackSize);
    if (QAbstractEventDispatcher *dispatcher = WorkerDispatcher::create())
        thread->setEventDispatcher(dispatcher);
    worker->moveToThread(thread);
    QObject::connect(thread, &QThread::started, worker, &PingWorker::startPing);
    connect(worker);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    starter(thread);
    // A started worker thread runs until it is asked to quit. A thread the
    // system would not create is not running; Windows even marks it finished.
    if (!thread->isRunning()) {
        // Neither ever ran: nothing of them lives on another thread. A
        // dispatcher given to a thread that never ran is not deleted with
        // it: it holds on to the thread's data, which holds on to it.
        delete thread->eventDispatcher();
        delete worker;
        delete thread;
        return nullptr;
    }
    return worker;
}

void startThread(QThread *thread)
{
    thread->start();
}

void dispose(const QList<PingWorker *> &disposed)
{
    awaitEnd(requestEnd(disposed));
}

QList<QThread *> requestEnd(const QList<PingWorker *> &disposed)
{
    // Ask every worker to stop before waiting for any of them, so that
    // stopping many takes about as long as stopping one.
    QList<QThread *> threads;
    threads.reserve(disposed.size());
    for (PingWorker *worker : disposed) {
        QThread *thread = worker->thread();
        worker->stop();
        // Posted to the worker's own thread, which runs it as it finishes: the
        // worker is destroyed there, where its timer lives.
        worker->deleteLater();
        thread->quit();
        threads.append(thread);
    }
    return threads;
}

void awaitEnd(const QList<QThread *> &threads)
{
    // A finished thread deletes itself only once the caller's event loop
    // runs again, so every one of them is still there to wait for.
    for (QThread *thread : threads)
        thread->wait();
}

} // namespace WorkerThreads
