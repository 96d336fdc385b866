// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"
#include "alerts/alertcontrol.h"
#include "metrics/metricsserver.h"
#include "app/targetlistwatcher.h"
#include "core/monitoringcore.h"
#include "history/historyviews.h"
#include "store/samplestore.h"
#include "lists/targetlists.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"
#include "targets/rowindex.h"
#include "targets/targettable.h"
#include "probe/icmp/traceplatform.h"
#include "trace/outagetraceswitch.h"
#include "trace/tracewindow.h"

#include "targets/addresseditdelegate.h"
#include "targets/readonlycelldelegate.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QHeaderView>
#include <QPushButton>

// Builds the main window around one MonitoringCore and wires the table, the history views, the
// target lists and the alerts to it. Results travel one way, by signals from the core to history
// and alerts. Settings travel the other: alerts announces a change, and an apply method reads the
// settings again and pushes them into the core. The order of construction matters, since the lists
// hand their callbacks to history, the alerts need the lists and the core, and
// followMonitoringCore() connects to history and alerts. The destructor takes the parts down
// explicitly rather than leaving it to the parent.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , ui(new MainWindowForm)
    , bufferSize(1)
    , workerThreadStarter(&MainWindow::startWorkerThread)
    , core(nullptr)
    , listWatcher(nullptr)
    , history(nullptr)
    , resultRows(nullptr)
    , lists(nullptr)
    , alerts(nullptr)
{
    // Comes first because the table and buttons used below exist only after it.
    ui->setupUi(this);
    core = new MonitoringCore(this);
    outageTraceSwitch = new OutageTraceSwitch(*core, icmp::TracePlatform::system(), core);
    listWatcher = new TargetListWatcher(ui->pingResultArea, *core);
    history = new HistoryViews(ui->pingResultArea, this, core->histories(), [this] { return core->now(); });
    history->setOutagePaths(&core->outagePaths());
    // Asked for at each use rather than copied, because applyLogSettings() can change the store
    // while the window is open.
    history->setStoreFile([this] { return core->sampleStore() ? core->sampleStore()->path() : QString(); });
    resultRows = new RowIndex(ui->pingResultArea);
    createTargetLists();
    createAlertControl();
    followMonitoringCore();
    // The alert channels of the preferences' file, for people away from the desk.
    core->setChannelSettings(Settings::filePath());
    setWindowTitle(QStringLiteral("Zentiro"));

    connect(ui->interfaceComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged),
            this, &MainWindow::onInterfaceChanged);
    connect(ui->ipAddressComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged),
            this, &MainWindow::onIpAddressChanged);

    QTableWidget *table = ui->pingResultArea;
    // Set before the labels, which are applied only to columns that exist.
    table->setColumnCount(TargetTable::ColumnCount);
    table->setHorizontalHeaderLabels({QStringLiteral("目标IP"), QStringLiteral("延迟"),
                                      QStringLiteral("上移"), QStringLiteral("下移"),
                                      QStringLiteral("置顶"), QStringLiteral("删除")});
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < TargetTable::ColumnCount; ++column)
        table->setColumnWidth(column, TargetTable::columnWidths[column]);

    // An edited address is a new target; the latency cell is the program's alone.
    auto *addressEditor = new AddressEditDelegate(table);
    // Names reach the delegate through the callback below and not through the cell text, so an
    // edit concerns the address alone.
    connect(addressEditor, &AddressEditDelegate::addressEdited, this, &MainWindow::onAddressEdited);
    table->setItemDelegateForColumn(TargetTable::Address, addressEditor);
    addressEditor->setNameOf([this](const QString &address) { return lists->names().name(address); });
    connect(lists, &TargetLists::namesChanged, table->viewport(), QOverload<>::of(&QWidget::update));
    table->setItemDelegateForColumn(TargetTable::Latency, new ReadOnlyCellDelegate(table));

    // Runs after both combo boxes are connected, so that any index change it causes reaches the
    // slots.
    loadNetworkInterfaces();

    // toggled(bool) carries nothing the mode needs; the slot reads the buttons.
    for (QRadioButton *button : {ui->radioButton1Time, ui->radioButton3Time, ui->radioButton5Time})
        connect(button, &QRadioButton::toggled, this, &MainWindow::onDelayModeChanged);
    // Checked after the connections, so that the toggle runs onDelayModeChanged() and the mode
    // starts out matching the button.
    ui->radioButton1Time->setChecked(true);
}

MainWindow::~MainWindow()
{
    // Held for the whole teardown, so that code taking this mutex can't touch the workers or the
    // widgets halfway through.
    workersMutex.lock();
    disposeWorkers(workers);
    // Goes before the core, whose monitor and events it was given. The null afterwards matters to
    // history's menu callback, which tests alerts.
    delete alerts;
    alerts = nullptr;
    // Its event filters must be gone before the table they watch is torn down.
    delete history;
    history = nullptr;
    // The log file's last lines are written before the table goes.
    delete core;
    core = nullptr;
    delete ui;
    // Must be released before the body ends: the mutex is a member, and destroying a locked QMutex
    // is undefined behaviour.
    workersMutex.unlock();
}

void MainWindow::createTargetLists()
{
    // A list's rows are placed as added ones are, and replacing is delete-all.
    QTableWidget *table = ui->pingResultArea;
    // The lists see the table only through these two functions, so they needn't know its columns.
    TargetLists::Reader reader;
    reader.addresses = [table] { return TargetTable::addresses(table); };
    reader.addressAt = [table](int row) { return TargetTable::cellText(table, row, TargetTable::Address); };
    lists = new TargetLists(
        table, std::move(reader), this,
        [this](const QStringList &addresses) {
            // The buttons are refreshed only when placeTargets() reports success.
            if (placeTargets(addresses))
                updateTableButtons();
        },
        [this] { on_deleteAllTargetButton_clicked(); });
    history->setNames(&lists->names());
    history->setAddressOf([this](const QString &target) { return core->names().address(target); });
    history->setMenuExtender([this](QMenu *menu, int row) {
        lists->addMenuActions(menu, row);
        // The callback is installed before createAlertControl() runs and outlives alerts in the
        // destructor, so the pointer can be null.
        if (alerts)
            alerts->addMenuActions(menu);
        // A negative row means that no target was hit; the trace action needs an address, the
        // other entries don't.
        if (row >= 0)
            TraceWindow::addMenuAction(
                menu, TargetTable::cellText(ui->pingResultArea, row, TargetTable::Address), this);
    });
    connect(lists, &TargetLists::namesChanged, history, &HistoryViews::showNames);
    // Host names are looked up for what is probed, once probing has started.
    connect(ui->startPingButton, &QPushButton::clicked, lists, [this] {
        // A click that leaves no workers running looks nothing up.
        if (!workers.isEmpty())
            lists->lookUpHostNames();
    });
}

void MainWindow::createAlertControl()
{
    // Takes references into lists and core, so both must exist by now.
    alerts = new AlertControl(ui->startPingButton, this, lists->settings(), lists->names(), core->monitor(),
                              core->events(), [this] { return core->now(); });
    core->setNameSource([this](const QString &address) { return lists->names().name(address); });
    // Applied once by hand, because the signals connected below tell only of later changes.
    applyMonitoringSettings();
    applyLogSettings();
    applyMetricsSettings();
    connect(alerts, &AlertControl::settingsChanged, this, &MainWindow::applyMonitoringSettings);
    connect(alerts, &AlertControl::logSettingsChanged, this, &MainWindow::applyLogSettings);
    connect(alerts, &AlertControl::metricsSettingsChanged, this, &MainWindow::applyMetricsSettings);
    connect(lists, &TargetLists::namesChanged, core, &MonitoringCore::nameTargets);
}

// The views follow the core; nothing of the table changes for it.
void MainWindow::followMonitoringCore()
{
    connect(core, &MonitoringCore::historyDropping, history, &HistoryViews::markDropped);
    connect(core, &MonitoringCore::targetsChanged, history, &HistoryViews::markUnlistedTargets);
    // Probing state and row count are read when the signal arrives, so the display fits the table
    // as it is then.
    connect(core, &MonitoringCore::statesChanged, alerts,
            [this] { alerts->showStates(core->isProbing(), ui->pingResultArea->rowCount()); });
    connect(core, &MonitoringCore::eventsChanged, alerts, &AlertControl::eventsChanged);
    connect(core, &MonitoringCore::notificationPending, alerts, &AlertControl::prepareNotifier);
    connect(core, &MonitoringCore::notificationDue, alerts, &AlertControl::deliver);
    connect(core, &MonitoringCore::logFailed, alerts, &AlertControl::tellLogFailure);
    connect(&core->names(), &NameResolver::addressChanged, this,
            [this](const QString &target, const QString &address) { onNameAddressChanged(target, address); });
}

void MainWindow::applyMonitoringSettings()
{
    Settings &settings = alerts->settings();
    // One copy serves both the core and the history window, so that live states and past outages
    // are judged alike.
    const StateRules rules = alerts->rules();
    core->setRules(rules);
    core->setAlerting(settings.value(SettingKeys::notify), settings.value(SettingKeys::degradedAlerts));
    core->setLogResults(settings.value(SettingKeys::logResults));
    outageTraceSwitch->setBySetting(settings.value(SettingKeys::traceOutages));
    // The history window finds outages by the user's rules.
    history->setOutageRules(rules);
}

void MainWindow::applyLogSettings()
{
    Settings &settings = alerts->settings();
    // On and off take the same call, so switching the log off in the preferences takes effect at
    // once, as a new folder does.
    core->setLogFolder(settings.value(SettingKeys::logEnabled) ? settings.value(SettingKeys::logFolder) : QString());
    // The sample store follows the log's settings' changes.
    core->setStore(settings.value(SettingKeys::storeEnabled) ? settings.value(SettingKeys::storeFolder) : QString(),
                   settings.value(SettingKeys::storeRawDays));
}

void MainWindow::applyMetricsSettings()
{
    Settings &settings = alerts->settings();
    // Always stops first: a disabled endpoint is then done, and a new start on the same address
    // doesn't collide with the old listener.
    core->stopListening();
    if (!settings.value(SettingKeys::metricsEnabled))
        return;
    const QString listen = settings.value(SettingKeys::metricsListen);
    // An address left blank in the settings falls back to the server's default.
    const QString address = listen.isEmpty() ? QString::fromLatin1(MetricsServer::defaultListen) : listen;
    QString error;
    if (!core->listen(address, &error)) {
        const QString summary = QStringLiteral("指标端点无法开启");
        // A failure is kept as a note and shown to the user, and monitoring goes on without the
        // endpoint.
        core->addNote(summary + QStringLiteral("：") + error);
        alerts->tellFailure(summary, error);
    }
}

void MainWindow::on_checkBox_stateChanged(int arg1)
{
    // The present flags are the base, so that only the on-top hint changes and the window keeps
    // its other properties.
    const Qt::WindowFlags flags = windowFlags();
    if (arg1 == Qt::Checked) {
        setWindowFlags(flags | Qt::WindowStaysOnTopHint);
        // Changing the flags of a window hides it in Qt; without show() it would vanish when the
        // box is ticked.
        show();
        qDebug() << "Window set to always on top";
    } else {
        // Every value other than Checked ends here, and this branch has to show the window again
        // as well.
        setWindowFlags(flags & ~Qt::WindowStaysOnTopHint);
        show();
        qDebug() << "Window set to normal";
    }
}
