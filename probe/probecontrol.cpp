// SPDX-License-Identifier: MIT
// Starting and stopping the probes: one PingWorker on a thread of its own per row.
#include "app/mainwindow.h"
#include "platform/processlimits.h"
#include "probe/pingworker.h"
#include "targets/targettable.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

namespace {
// A worker's thread holds its event loop's wake-up descriptor, its probe a socket.
constexpr int descriptorsPerWorker = 2;
// Kept for the window and the toolkit.
constexpr int descriptorReserve = 32;
} // namespace

void MainWindow::on_startPingButton_clicked()
{
    QPushButton *button = ui->startPingButton;
    const bool start = button->text() == QStringLiteral("开始");
    button->setText(start ? QStringLiteral("停止") : QStringLiteral("开始"));

    QMutexLocker locker(&workersMutex);
    disposeWorkers(workers);
    workers.clear();
    if (start)
        startWorkers();
    updateTableButtons();
}

void MainWindow::startWorkers()
{
    QTableWidget *table = ui->pingResultArea;
    // Running out of descriptors would abort the process in the toolkit.
    int room = (ProcessLimits::descriptorsAvailable() - descriptorReserve) / descriptorsPerWorker;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString address = TargetTable::cellText(table, row, TargetTable::Address);
        if (room-- <= 0 || !startWorker(address))
            reportUnstartedWorker(row, address);
    }
}

bool MainWindow::startWorker(const QString &address)
{
    auto *worker = new PingWorker(address);
    auto *thread = new QThread(this);
    thread->setStackSize(PingWorker::threadStackSize);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &PingWorker::startPing);
    connect(worker, &PingWorker::resultReady, this, &MainWindow::onPingResult);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    workerThreadStarter(thread);
    // A started worker thread runs until it is asked to quit. A thread the
    // system would not create is not running; Windows even marks it finished.
    if (!thread->isRunning()) {
        // Neither ever ran: nothing of them lives on another thread.
        delete worker;
        delete thread;
        return false;
    }
    workers.append(worker);
    return true;
}

void MainWindow::startWorkerThread(QThread *thread)
{
    thread->start();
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
    for (QThread *thread : qAsConst(threads))
        thread->wait();
}
