// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"
#include "alerts/alertcontrol.h"
#include "history/historyviews.h"
#include "lists/targetlists.h"
#include "targets/rowindex.h"
#include "targets/targettable.h"

#include "targets/addresseditdelegate.h"
#include "targets/readonlycelldelegate.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QHeaderView>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new MainWindowForm)
    , bufferSize(1)
    , workerThreadStarter(&MainWindow::startWorkerThread)
    , history(nullptr)
    , resultRows(nullptr)
    , lists(nullptr)
    , alerts(nullptr)
{
    ui->setupUi(this);
    history = new HistoryViews(ui->pingResultArea, this);
    resultRows = new RowIndex(ui->pingResultArea);
    createTargetLists();
    createAlertControl();
    setWindowTitle(QStringLiteral("Zentiro"));

    connect(ui->interfaceComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged),
            this, &MainWindow::onInterfaceChanged);
    connect(ui->ipAddressComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged),
            this, &MainWindow::onIpAddressChanged);

    QTableWidget *table = ui->pingResultArea;
    table->setColumnCount(TargetTable::ColumnCount);
    table->setHorizontalHeaderLabels({QStringLiteral("目标IP"), QStringLiteral("延迟"),
                                      QStringLiteral("上移"), QStringLiteral("下移"),
                                      QStringLiteral("置顶"), QStringLiteral("删除")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < TargetTable::ColumnCount; ++column)
        table->setColumnWidth(column, TargetTable::columnWidths[column]);

    // An edited address is a new target; the latency cell is the program's alone.
    auto *addressEditor = new AddressEditDelegate(table);
    connect(addressEditor, &AddressEditDelegate::addressEdited, this, &MainWindow::onAddressEdited);
    table->setItemDelegateForColumn(TargetTable::Address, addressEditor);
    addressEditor->setNameOf([this](const QString &address) { return lists->names().name(address); });
    connect(lists, &TargetLists::namesChanged, table->viewport(), QOverload<>::of(&QWidget::update));
    table->setItemDelegateForColumn(TargetTable::Latency, new ReadOnlyCellDelegate(table));

    loadNetworkInterfaces();

    // toggled(bool) carries nothing the mode needs; the slot reads the buttons.
    for (QRadioButton *button : {ui->radioButton1Time, ui->radioButton3Time, ui->radioButton5Time})
        connect(button, &QRadioButton::toggled, this, &MainWindow::onDelayModeChanged);
    ui->radioButton1Time->setChecked(true);
}

MainWindow::~MainWindow()
{
    workersMutex.lock();
    disposeWorkers(workers);
    // The log file's last lines are written before the table goes.
    delete alerts;
    alerts = nullptr;
    // Its event filters must be gone before the table they watch is torn down.
    delete history;
    history = nullptr;
    delete ui;
    workersMutex.unlock();
}

void MainWindow::createTargetLists()
{
    // A list's rows are placed as added ones are, and replacing is delete-all.
    lists = new TargetLists(
        ui->pingResultArea, this,
        [this](const QStringList &addresses) {
            if (placeTargets(addresses))
                updateTableButtons();
        },
        [this] { on_deleteAllTargetButton_clicked(); });
    history->setNames(&lists->names());
    history->setMenuExtender([this](QMenu *menu, int row) {
        lists->addMenuActions(menu, row);
        if (alerts)
            alerts->addMenuActions(menu);
    });
    connect(lists, &TargetLists::namesChanged, history, &HistoryViews::showNames);
    // Host names are looked up for what is probed, once probing has started.
    connect(ui->startPingButton, &QPushButton::clicked, lists, [this] {
        if (!workers.isEmpty())
            lists->lookUpHostNames();
    });
}

void MainWindow::createAlertControl()
{
    alerts = new AlertControl(ui->pingResultArea, ui->startPingButton, this, lists->preferences(),
                              lists->names());
    // The history window finds outages by the user's rules.
    history->setOutageRules(alerts->settings().rules);
    connect(alerts, &AlertControl::settingsChanged, history,
            [this] { history->setOutageRules(alerts->settings().rules); });
    connect(lists, &TargetLists::namesChanged, alerts, &AlertControl::nameTargets);
}

void MainWindow::on_checkBox_stateChanged(int arg1)
{
    const Qt::WindowFlags flags = windowFlags();
    if (arg1 == Qt::Checked) {
        setWindowFlags(flags | Qt::WindowStaysOnTopHint);
        show();
        qDebug() << "Window set to always on top";
    } else {
        setWindowFlags(flags & ~Qt::WindowStaysOnTopHint);
        show();
        qDebug() << "Window set to normal";
    }
}
