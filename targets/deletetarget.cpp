// SPDX-License-Identifier: MIT
// Deleting one target together with its probe.
#include "app/mainwindow.h"
#include "lists/targetlists.h"
#include "probe/pingworker.h"
#include "targets/targettable.h"

#include "ui_mainwindow.h"

#include <QDebug>
#include <QMutexLocker>

void MainWindow::onDeleteClicked(int row)
{
    QTableWidget *table = ui->pingResultArea;
    if (row < 0 || row >= table->rowCount())
        return;
    const QString address = TargetTable::cellText(table, row, TargetTable::Address);

    QMutexLocker locker(&workersMutex);
    for (int i = 0; i < workers.size(); ++i) {
        if (workerTarget(workers.at(i)) == address) {
            forgetNameWorker(workers.at(i));
            disposeWorker(workers.at(i));
            workers.removeAt(i);
            break;
        }
    }
    table->removeRow(row);
    updateTableButtons();
    removeInactiveBuffers();
    // A name goes with its address's last row, as the samples do.
    lists->names().keepOnly(TargetTable::addresses(table));
    qDebug() << "Deleted IP" << address << "from table";
}
