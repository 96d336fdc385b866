// SPDX-License-Identifier: MIT
// Rows written as host names: probed at the address the name resolves to,
// which the monitoring core's resolver keeps; the row, its samples and its
// history stay under the name as written.
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "lists/targettext.h"
#include "probe/pingworker.h"
#include "probe/workerthreads.h"
#include "targets/rowindex.h"
#include "targets/targettable.h"

#include "ui_mainwindow.h"

#include <QMutexLocker>
#include <QPointer>

namespace {
const QString unresolvedText = QStringLiteral("未解析");
} // namespace

bool MainWindow::isNameTarget(const QString &target)
{
    return TargetText::kindOf(target) == TargetText::Kind::Name;
}

// A name without an address yet waits for one; it is not a worker that
// failed to start.
bool MainWindow::startNameWorker(int row, const QString &target)
{
    probedNames.insert(target);
    const NameResolver &resolver = core->names();
    if (!resolver.isResolved(target)) {
        if (resolver.isKnown(target))
            TargetTable::setLatencyText(ui->pingResultArea, row, unresolvedText);
        return true;
    }
    return startNameWorkerAt(target, resolver.address(target));
}

bool MainWindow::startNameWorkerAt(const QString &target, const QString &address)
{
    PingWorker *worker = WorkerThreads::start(address, this, workerThreadStarter, [this, &target](PingWorker *started) {
        core->takeMeasuresFrom(target, started->measures);
        const QPointer<PingWorker> guard(started);
        connect(started, &PingWorker::resultReady, this, [this, guard, target](const QString &, int latency) {
            // A result still queued from a worker that made way is dropped.
            if (guard && nameWorkers.contains(guard.data()))
                onPingResult(target, latency);
        });
    });
    if (!worker)
        return false;
    workers.append(worker);
    nameWorkers.insert(worker, target);
    return true;
}

QString MainWindow::workerTarget(PingWorker *worker) const
{
    return nameWorkers.value(worker, worker->targetIp);
}

void MainWindow::forgetNameWorker(PingWorker *worker)
{
    const QString target = nameWorkers.take(worker);
    if (!target.isEmpty() && !TargetTable::addresses(ui->pingResultArea).contains(target))
        probedNames.remove(target);
}

void MainWindow::forgetNameWorkers()
{
    nameWorkers.clear();
    probedNames.clear();
}

// Only this row's worker changes; the core notes the change in the event
// log. A name that no longer resolves is not probed and shows it.
void MainWindow::onNameAddressChanged(const QString &target, const QString &address)
{
    if (!probedNames.contains(target))
        return;
    QMutexLocker locker(&workersMutex);
    for (auto worker = nameWorkers.begin(); worker != nameWorkers.end(); ++worker) {
        if (worker.value() != target)
            continue;
        PingWorker *old = worker.key();
        nameWorkers.erase(worker);
        workers.removeOne(old);
        disposeWorker(old);
        break;
    }
    const int row = resultRows->rowOf(target);
    if (address.isEmpty()) {
        latencyBuffers.remove(target);
        if (row >= 0)
            TargetTable::setLatencyText(ui->pingResultArea, row, unresolvedText);
        return;
    }
    if (!startNameWorkerAt(target, address) && row >= 0)
        reportUnstartedWorker(row, target);
}
