// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MAINWINDOWTESTACCESS_H
#define ZENTIRO_MAINWINDOWTESTACCESS_H

#include "app/mainwindow.h"

#include "ui_mainwindow.h"

// Read access to the window's private state for tests and benchmarks.
struct MainWindowTestAccess
{
    static MainWindowForm *form(MainWindow &window) { return window.ui; }
    static const QList<QNetworkInterface> &interfaces(MainWindow &window) { return window.interfaces; }
    static const QList<PingWorker *> &workers(MainWindow &window) { return window.workers; }
    static const QMap<QString, QList<int>> &latencyBuffers(MainWindow &window) { return window.latencyBuffers; }
    static int bufferSize(MainWindow &window) { return window.bufferSize; }
    static void removeInactiveBuffers(MainWindow &window) { window.removeInactiveBuffers(); }
    // Replaces how worker threads are started, to make them fail.
    static void setWorkerThreadStarter(MainWindow &window, void (*starter)(QThread *))
    {
        window.workerThreadStarter = starter;
    }
    static void realThreadStarter(QThread *thread) { MainWindow::startWorkerThread(thread); }
    static HistoryViews *history(MainWindow &window) { return window.history; }
    // A probe result, as the queued resultReady delivers it.
    static void pingResult(MainWindow &window, const QString &ip, int latency)
    {
        window.onPingResult(ip, latency);
    }
};

#endif // ZENTIRO_MAINWINDOWTESTACCESS_H
