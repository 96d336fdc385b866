#ifndef ZENTIRO_WORKERTHREAD_H
#define ZENTIRO_WORKERTHREAD_H

#include <QObject>
#include <QSignalSpy>
#include <QThread>

class PingWorker;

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
    void start();
    // stop() straight from this thread, then end the worker's thread; false if
    // it has not ended within timeoutMs. Results still queued are delivered.
    bool dispose(unsigned long timeoutMs = 10000);
    // start(), wait for the first result, dispose(); false if either failed.
    bool runToFirstResult();

    ResultRelay relay;
    QSignalSpy results { &relay, &ResultRelay::resultReady };

private:
    PingWorker *probe;
    QThread thread;
    bool disposed = false;
};

#endif // ZENTIRO_WORKERTHREAD_H
