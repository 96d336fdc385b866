// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WORKERTHREAD_H
#define ZENTIRO_WORKERTHREAD_H

#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>

#include <memory>
#include <vector>

class PingWorker;
namespace icmp {
class Platform;
}

// The latencies of the results a spy on resultReady has seen, in order.
QList<int> latencies(const QSignalSpy &results);

// Hands a worker's results to the test thread, queued as the window gets them.
class ResultRelay : public QObject
{
    Q_OBJECT
signals:
    void resultReady(QString ip, int latency);
};

// Runs a worker on a thread of its own the way the window does: moved to a
// new QThread, startPing() on the thread's start, results queued back. The
// worker is deleted on its own thread as that thread ends.
class WorkerThread
{
public:
    explicit WorkerThread(PingWorker *worker);
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    PingWorker *worker() const { return probe; }
    // The worker's address; still there after the worker is gone.
    QString target() const { return address; }
    void start();
    // stop() straight from this thread, then end the worker's thread; false if
    // it has not ended within timeoutMs. Results still queued are delivered.
    bool dispose(unsigned long timeoutMs = 10000);
    // start(), wait for the first result, dispose(); false if either failed
    // or the result came for another address than the worker's.
    bool runToFirstResult();
    // Milliseconds from start() to the first result, after runToFirstResult().
    qint64 msToFirstResult() const { return firstResultMs; }

    ResultRelay relay;
    QSignalSpy results { &relay, &ResultRelay::resultReady };

private:
    PingWorker *probe;
    const QString address;
    QThread thread;
    bool disposed = false;
    qint64 firstResultMs = -1;
};

// Workers for many addresses, each on a thread of its own, run together.
class WorkerThreads
{
public:
    explicit WorkerThreads(const QStringList &addresses);
    // Workers on another platform layer than the system's.
    WorkerThreads(const QStringList &addresses, icmp::Platform &platform);

    // Starts them all, lets them probe for a while and disposes of them; false
    // if a thread did not end.
    bool runFor(int milliseconds);
    void start();
    bool dispose();

    int size() const { return int(runs.size()); }
    WorkerThread &at(int index) { return *runs.at(std::size_t(index)); }
    int resultCount() const;
    // The addresses with fewer than this many results, or with a -1 among them.
    QStringList shortOfReplies(int minimum) const;

private:
    std::vector<std::unique_ptr<WorkerThread>> runs;
};

// Hosts first, first + 1, ... of 127.1.2.0/24, the namespace's test subnet.
QStringList testSubnetHosts(int first, int count);

#endif // ZENTIRO_WORKERTHREAD_H
