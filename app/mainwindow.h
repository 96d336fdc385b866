// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MAINWINDOW_H
#define ZENTIRO_MAINWINDOW_H

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QNetworkInterface>
#include <QSet>
#include <QString>

namespace Ui {
class MainWindow;
}
using MainWindowForm = Ui::MainWindow;

class AlertControl;
class HistoryViews;
class MonitoringCore;
class OutageTraceSwitch;
class PingWorker;
class RowIndex;
class QThread;
class TargetLists;
class TargetListWatcher;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Lists, names and their actions; the command line opens its list here.
    TargetLists *targetLists() const { return lists; }
    // Target states, notifications, the tray icon, the event log and the log file.
    AlertControl *alertControl() const { return alerts; }
    // The histories, states, events, metrics and log file kept of the results.
    MonitoringCore *monitoringCore() const { return core; }
    // Route traces of the targets going down: the preference's, or --trace-outages.
    OutageTraceSwitch *outageTraces() const { return outageTraceSwitch; }

private slots:
    // In the meta-object's order; each defined in the file named beside it.
    void onInterfaceChanged(int index);            // network/interfaceselection.cpp
    void onIpAddressChanged(int index);            // network/interfaceselection.cpp
    void on_addTargetButton_clicked();             // targets/addtargets.cpp
    void onMoveUpClicked(int row);                 // targets/targettable.cpp
    void onMoveDownClicked(int row);               // targets/targettable.cpp
    void on_addAllTargetButton_clicked();          // targets/addtargets.cpp
    void on_deleteAllTargetButton_clicked();       // targets/targettable.cpp
    void on_startPingButton_clicked();             // probe/probecontrol.cpp
    void onPingResult(QString ip, int latency);    // probe/latencydisplay.cpp
    void onDelayModeChanged();                     // probe/latencydisplay.cpp
    void onPinToTopClicked(int row);               // targets/targettable.cpp
    void onDeleteClicked(int row);                 // targets/deletetarget.cpp
    void updateTableButtons();                     // targets/targettable.cpp
    void on_checkBox_stateChanged(int arg1);       // app/mainwindow.cpp

private:
    // network/interfaceselection.cpp
    void loadNetworkInterfaces();

    // app/mainwindow.cpp
    void createTargetLists();
    void createAlertControl();
    void followMonitoringCore();
    void applyMonitoringSettings();
    void applyLogSettings();
    void applyMetricsSettings();

    // targets/targettable.cpp
    // Calls the slot of a row button's column for the row the button stands in.
    void onRowButtonClicked(int column);
    // A row whose address the user edited shows no latency until it is probed.
    void onAddressEdited(int row);

    // targets/addtargets.cpp
    // Adds or promotes addresses in the table; true if a row was appended or moved.
    bool placeTargets(const QStringList &addresses);

    // probe/latencydisplay.cpp
    void removeInactiveBuffers();

    // probe/probecontrol.cpp
    void disposeWorker(PingWorker *worker);
    void disposeWorkers(const QList<PingWorker *> &disposed);
    // Starting probing, row by row; a row whose worker can't start shows
    // "Timeout" at once.
    void startWorkers();
    bool startWorker(const QString &address);
    void reportUnstartedWorker(int row, const QString &address);
    static void startWorkerThread(QThread *thread);

    // probe/nameprobes.cpp
    static bool isNameTarget(const QString &target);
    bool startNameWorker(int row, const QString &target);
    bool startNameWorkerAt(const QString &target, const QString &address);
    // The row's text a worker probes for: a name's worker probes its address.
    QString workerTarget(PingWorker *worker) const;
    void forgetNameWorker(PingWorker *worker);
    void forgetNameWorkers();
    void onNameAddressChanged(const QString &target, const QString &address);

    // Lets the test suite and benchmarks read the private state.
    friend struct MainWindowTestAccess;

    MainWindowForm *ui;
    QList<QNetworkInterface> interfaces;
    QList<PingWorker *> workers;
    QMutex workersMutex;
    QMap<QString, QList<int>> latencyBuffers;
    int bufferSize;
    // Starts a worker's thread, as the system would: a test may refuse it.
    void (*workerThreadStarter)(QThread *thread);
    // Every result once the table has it: histories, states, metrics, log.
    MonitoringCore *core;
    // Tells the core which targets the table holds.
    TargetListWatcher *listWatcher;
    // The histories' tooltip, context menu and windows.
    HistoryViews *history;
    // Where each result's row is, without a walk through every row.
    RowIndex *resultRows;
    // Target lists, names and their actions.
    TargetLists *lists;
    // Tells the user of changes of state: notifications, tray, event log.
    AlertControl *alerts;
    // The rows written as names that probing started with, and their workers.
    QSet<QString> probedNames;
    QHash<PingWorker *, QString> nameWorkers;
    OutageTraceSwitch *outageTraceSwitch = nullptr;
};

#endif // ZENTIRO_MAINWINDOW_H
