// SPDX-License-Identifier: MIT
// Starting and stopping the probes: one PingWorker on a thread of its own per row.
#include "app/mainwindow.h"
#include "app/targetlistwatcher.h"
#include "core/monitoringcore.h"
#include "probe/pingworker.h"
#include "probe/workerthreads.h"
#include "targets/targettable.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QMutexLocker>

namespace {
// Kept for the window and the toolkit.
constexpr int descriptorReserve = 32;
} // namespace

void MainWindow::on_startPingButton_clicked()
{
    QPushButton *button = ui->startPingButton;
    const bool start = button->text() == QStringLiteral("开始");
    button->setText(start ? QStringLiteral("停止") : QStringLiteral("开始"));

    QMutexLocker locker(&workersMutex);
    // The buttons are rebuilt while the old workers' threads end: neither
    // needs the other, and a thousand threads take a while to end.
    const QList<QThread *> ending = WorkerThreads::requestEnd(workers);
    workers.clear();
    forgetNameWorkers();
    if (start)
        startWorkers();
    updateTableButtons();
    WorkerThreads::awaitEnd(ending);
    // What is kept beside the table begins again with the rows probed now.
    listWatcher->tellNow();
    if (start)
        core->probingStarted();
    else
        core->probingStopped();
}

void MainWindow::startWorkers()
{
    QTableWidget *table = ui->pingResultArea;
    int room = WorkerThreads::room(descriptorReserve);
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString address = TargetTable::cellText(table, row, TargetTable::Address);
        const bool started = room-- > 0
            && (isNameTarget(address) ? startNameWorker(row, address) : startWorker(address));
        if (!started)
            reportUnstartedWorker(row, address);
    }
}

bool MainWindow::startWorker(const QString &address)
{
    PingWorker *worker = WorkerThreads::start(address, this, workerThreadStarter, [this, &address](PingWorker *started) {
        core->takeMeasuresFrom(address, started->measures);
        connect(started, &PingWorker::resultReady, this, &MainWindow::onPingResult);
    });
    if (!worker)
        return false;
    workers.append(worker);
    return true;
}

void MainWindow::startWorkerThread(QThread *thread)
{
    WorkerThreads::startThread(thread);
}

void MainWindow::reportUnstartedWorker(int row, const QString &address)
{
    TargetTable::setLatencyText(ui->pingResultArea, row, QStringLiteral("Timeout"));
    qDebug() << "Thread creation failed for" << address;
}

void MainWindow::disposeWorker(PingWorker *worker)
{
    disposeWorkers({worker});
}

void MainWindow::disposeWorkers(const QList<PingWorker *> &disposed)
{
    WorkerThreads::dispose(disposed);
}
