// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PINGWORKERTESTACCESS_H
#define ZENTIRO_PINGWORKERTESTACCESS_H

#include <QSignalSpy>

#include "probe/pingworker.h"
#include "support/workerthread.h"

// Reaches a worker's sequence number and single probes, for what a test
// cannot wait for (65535 probes) on the worker's own thread.
struct PingWorkerTestAccess
{
    static void setSequence(PingWorker &worker, quint16 value) { worker.sequence = value; }
    static void setRunning(PingWorker &worker, bool value) { worker.running = value; }
    static void doPing(PingWorker &worker) { worker.doPing(); }

    // Runs probes one after the other on this thread, the first with
    // sequence number first.
    static void probeFrom(PingWorker &worker, quint16 first, int probes)
    {
        setRunning(worker, true);
        setSequence(worker, first);
        for (int i = 0; i < probes; ++i)
            doPing(worker);
        setRunning(worker, false);
    }

    // The latencies of such probes, in order.
    static QList<int> latenciesFrom(PingWorker &worker, quint16 first, int probes)
    {
        QSignalSpy results(&worker, &PingWorker::resultReady);
        probeFrom(worker, first, probes);
        return latencies(results);
    }
};

#endif // ZENTIRO_PINGWORKERTESTACCESS_H
