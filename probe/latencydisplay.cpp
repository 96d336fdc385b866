// SPDX-License-Identifier: MIT
// Latency samples, averaging and display.
#include "app/mainwindow.h"
#include "core/monitoringcore.h"

#include "probe/latencytext.h"
#include "targets/rowindex.h"
#include "targets/targettable.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QStringList>

void MainWindow::onPingResult(QString ip, int latency)
{
    // Creates an empty list for an address seen for the first time.
    QList<int> &samples = latencyBuffers[ip];
    samples.append(latency);
    // A loop, because bufferSize may have shrunk since the last sample, as from 5 to 1.
    while (samples.size() > bufferSize)
        samples.removeFirst();

    const QString text = LatencyText::displayText(samples, bufferSize);

    QTableWidget *table = ui->pingResultArea;
    const int row = resultRows->rowOf(ip);
    // The address may have no row; its sample is still kept and passed to the core.
    if (row >= 0)
        TargetTable::setLatencyText(table, row, text);

    qDebug() << "Buffer for" << ip << ":" << qPrintable(LatencyText::sampleList(samples));
    core->result(ip, latency);
}

void MainWindow::onDelayModeChanged()
{
    if (ui->radioButton1Time->isChecked())
        bufferSize = 1;
    else if (ui->radioButton3Time->isChecked())
        bufferSize = 3;
    else if (ui->radioButton5Time->isChecked())
        bufferSize = 5;

    qDebug() << "Delay mode changed to buffer size:" << bufferSize;

    // A copy: onPingResult inserts into the map it walks.
    const QStringList addresses = latencyBuffers.keys();
    // These are replays of samples the core already holds.
    const MonitoringCore::Pause replaying(*core);
    for (const QString &address : addresses) {
        const QList<int> &samples = latencyBuffers[address];
        // onPingResult adds this value to the same list once more, trims it to the new size and
        // redraws the cell. An empty list counts as a timeout.
        const int latest = samples.isEmpty() ? -1 : samples.last();
        onPingResult(address, latest);
    }
}

void MainWindow::removeInactiveBuffers()
{
    const QStringList listed = TargetTable::addresses(ui->pingResultArea);
    // The loop has no step of its own, since erase already returns the next entry.
    for (auto entry = latencyBuffers.begin(); entry != latencyBuffers.end();) {
        if (listed.contains(entry.key())) {
            ++entry;
        } else {
            qDebug() << "Removing buffer for inactive IP:" << entry.key();
            // Must come before erase, which destroys the key.
            core->dropHistory(entry.key());
            entry = latencyBuffers.erase(entry);
        }
    }
}
