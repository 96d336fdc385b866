// Starting and stopping the probes: one PingWorker on a thread of its own per row.
#include "app/mainwindow.h"
#include "probe/pingworker.h"
#include "targets/targettable.h"

#include "ui_mainwindow.h"

#include <QMutexLocker>
#include <QThread>

void MainWindow::on_startPingButton_clicked()
{
    QPushButton *button = ui->startPingButton;
    const bool start = button->text() == QStringLiteral("开始");
    button->setText(start ? QStringLiteral("停止") : QStringLiteral("开始"));

    QMutexLocker locker(&workersMutex);
    disposeWorkers(workers);
    workers.clear();

    if (start) {
        QTableWidget *table = ui->pingResultArea;
        for (int row = 0; row < table->rowCount(); ++row) {
            auto *worker =
                new PingWorker(TargetTable::cellText(table, row, TargetTable::Address));
            auto *thread = new QThread(this);
            worker->moveToThread(thread);
            connect(thread, &QThread::started, worker, &PingWorker::startPing);
            connect(worker, &PingWorker::resultReady, this, &MainWindow::onPingResult);
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            workers.append(worker);
            thread->start();
        }
    }

    updateTableButtons();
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
