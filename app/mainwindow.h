// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MAINWINDOW_H
#define ZENTIRO_MAINWINDOW_H

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QNetworkInterface>
#include <QString>

namespace Ui {
class MainWindow;
}
using MainWindowForm = Ui::MainWindow;

class HistoryViews;
class PingWorker;
class QThread;
class TargetLists;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Lists, names and their actions; the command line opens its list here.
    TargetLists *targetLists() const { return lists; }

private slots:
    void onInterfaceChanged(int index);
    void onIpAddressChanged(int index);
    void on_addTargetButton_clicked();
    void onMoveUpClicked(int row);
    void onMoveDownClicked(int row);
    void on_addAllTargetButton_clicked();
    void on_deleteAllTargetButton_clicked();
    void on_startPingButton_clicked();
    void onPingResult(QString ip, int latency);
    void onDelayModeChanged();
    void onPinToTopClicked(int row);
    void onDeleteClicked(int row);
    void updateTableButtons();
    void on_checkBox_stateChanged(int arg1);

private:
    void loadNetworkInterfaces();
    void createTargetLists();
    void removeInactiveBuffers();
    void disposeWorker(PingWorker *worker);
    void disposeWorkers(const QList<PingWorker *> &disposed);
    // Calls the slot of a row button's column for the row the button stands in.
    void onRowButtonClicked(int column);
    // Adds or promotes addresses in the table; true if a row was appended or moved.
    bool placeTargets(const QStringList &addresses);
    // A row whose address the user edited shows no latency until it is probed.
    void onAddressEdited(int row);
    // Starting probing, row by row; a row whose worker can't start shows
    // "Timeout" at once.
    void startWorkers();
    bool startWorker(const QString &address);
    void reportUnstartedWorker(int row, const QString &address);
    static bool startWorkerThread(QThread *thread);

    // Lets the test suite and benchmarks read the private state.
    friend struct MainWindowTestAccess;

    MainWindowForm *ui;
    QList<QNetworkInterface> interfaces;
    QList<PingWorker *> workers;
    QMutex workersMutex;
    QMap<QString, QList<int>> latencyBuffers;
    int bufferSize;
    // Starts a worker's thread; false where the system would not create it.
    bool (*workerThreadStarter)(QThread *thread);
    // Every result's history, and its tooltip, context menu and windows.
    HistoryViews *history;
    TargetLists *lists;
};

#endif // ZENTIRO_MAINWINDOW_H
