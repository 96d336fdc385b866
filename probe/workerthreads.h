// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WORKERTHREADS_H
#define ZENTIRO_WORKERTHREADS_H

#include <QList>
#include <QString>

#include <functional>

class PingWorker;
class QObject;
class QThread;

// The life of the probes' threads, for the window and the headless service
// alike: one PingWorker on a thread of its own per target.
namespace WorkerThreads {

// Starts a worker's thread, as the system would: a test may refuse it.
using Starter = void (*)(QThread *thread);
// Connects a new worker's results before its thread starts.
using Connect = std::function<void(PingWorker *worker)>;

// A worker's thread holds its event loop's wake-up descriptor, its probe a socket.
constexpr int descriptorsPerWorker = 2;

// How many more workers the open-file limit leaves room for, keeping reserve
// descriptors for the rest of the program.
int room(int reserve);

// The worker for address on a new thread owned by threadOwner, started
// through starter; null when the thread did not start (nothing is left of it).
PingWorker *start(const QString &address, QObject *threadOwner, Starter starter, const Connect &connect);
// The starter the program uses.
void startThread(QThread *thread);

// Stops and joins the workers' threads; the workers are destroyed on them.
void dispose(const QList<PingWorker *> &disposed);
// dispose() in two steps, for a caller with other work to do meanwhile:
// asks the workers to stop and their threads to end, and then waits for
// those threads. The caller's thread runs no event loop in between: a
// thread that has ended is deleted by it.
QList<QThread *> requestEnd(const QList<PingWorker *> &disposed);
void awaitEnd(const QList<QThread *> &threads);

} // namespace WorkerThreads

#endif // ZENTIRO_WORKERTHREADS_H
