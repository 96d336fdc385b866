// SPDX-License-Identifier: MIT
#include "alerts/alertcontrol.h"

#include "alerts/desktopnotifier.h"
#include "alerts/eventlogwindow.h"
#include "alerts/preferencesdialog.h"
#include "alerts/trayicon.h"
#include "lists/targetnames.h"
#include "metrics/metricsserver.h"
#include "monitorlog/monitorlog.h"
#include "targets/targettable.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QWindowStateChangeEvent>

#include <limits>
#include <utility>

namespace {
constexpr qint64 hourMs = 3600 * 1000;
constexpr qint64 untilResumed = std::numeric_limits<qint64>::max();
const QString startCaption = QStringLiteral("开始");
} // namespace

AlertControl::AlertControl(QTableWidget *table, QPushButton *startButton, QWidget *window,
                           Preferences &preferences, const TargetNames &names)
    : QObject(window)
    , table(table)
    , startButton(startButton)
    , window(window)
    , preferences(preferences)
    , names(names)
    , gatherer([this](const QString &address) { return label(address); })
    , clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    current = AlertSettings::load(preferences);
    feed.setRules(current.rules);
    feed.setNameSource([&names](const QString &address) { return names.name(address); });
    gatherer.setDegradedAlerts(current.degradedAlerts);
    createActions();
    trayMenuShown.reset(createTrayMenu());
    tray = new TrayIcon(trayMenuShown.get(), this);
    connect(tray, &TrayIcon::activated, this, &AlertControl::showWindow);

    notificationTimer.setSingleShot(true);
    connect(&notificationTimer, &QTimer::timeout, this, &AlertControl::sendDueNotification);
    // After the window's own slot, which has started or stopped the workers.
    connect(startButton, &QPushButton::clicked, this, &AlertControl::onStartClicked);
    QAbstractItemModel *model = table->model();
    connect(model, &QAbstractItemModel::rowsRemoved, this, &AlertControl::onTableChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &AlertControl::onTableDataChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &AlertControl::onTableChanged);
    window->installEventFilter(this);
    applyLog();
    applyMetrics();
}

AlertControl::~AlertControl()
{
    // The log's last lines reach the disk before the program ends.
    logFile.reset();
}

void AlertControl::createActions()
{
    eventsAction = new QAction(QStringLiteral("事件…"), this);
    eventsAction->setObjectName(QStringLiteral("eventsAction"));
    connect(eventsAction, &QAction::triggered, this, &AlertControl::openEvents);
    preferencesAction = new QAction(QStringLiteral("首选项…"), this);
    preferencesAction->setObjectName(QStringLiteral("preferencesAction"));
    preferencesAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    preferencesAction->setShortcutContext(Qt::WindowShortcut);
    connect(preferencesAction, &QAction::triggered, this, &AlertControl::openPreferences);
    window->addAction(preferencesAction);
    startStopAction = new QAction(startCaption, this);
    startStopAction->setObjectName(QStringLiteral("trayStartAction"));
    // The window's own button does the work, so both stay in step.
    connect(startStopAction, &QAction::triggered, this, [this] {
        if (startButton)
            startButton->click();
    });
}

QMenu *AlertControl::createTrayMenu()
{
    auto *menu = new QMenu;
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->addAction(QStringLiteral("显示窗口"), this, &AlertControl::showWindow)
            ->setObjectName(QStringLiteral("showWindowAction"));
    menu->addAction(startStopAction);
    QMenu *pause = menu->addMenu(QStringLiteral("暂停提醒"));
    pause->setObjectName(QStringLiteral("pauseAlertsMenu"));
    pause->addAction(QStringLiteral("1 小时"), this, [this] { pauseAlertsUntil(clock() + hourMs); })
            ->setObjectName(QStringLiteral("pauseHourAction"));
    pause->addAction(QStringLiteral("直到恢复"), this, [this] { pauseAlertsUntil(untilResumed); })
            ->setObjectName(QStringLiteral("pauseUntilResumedAction"));
    pause->addAction(QStringLiteral("恢复提醒"), this, [this] { pauseAlertsUntil(-1); })
            ->setObjectName(QStringLiteral("resumeAlertsAction"));
    menu->addAction(eventsAction);
    menu->addAction(preferencesAction);
    menu->addSeparator();
    menu->addAction(QStringLiteral("退出"), this, [this] {
        if (window)
            window->close();
    })->setObjectName(QStringLiteral("quitAction"));
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (startButton)
            startStopAction->setText(startButton->text());
    });
    return menu;
}

void AlertControl::addMenuActions(QMenu *menu)
{
    menu->addSeparator();
    menu->addAction(eventsAction);
    menu->addAction(preferencesAction);
}

void AlertControl::setClock(Clock newClock)
{
    clock = std::move(newClock);
}

void AlertControl::record(const QString &address, int latency)
{
    if (paused > 0 || !probing)
        return;
    const qint64 now = clock();
    if (current.logResults)
        logResult(address, latency, now);
    const QVector<StateEvent> changes = feed.result(address, latency, now);
    if (changes.isEmpty())
        return;
    for (const StateEvent &event : changes) {
        eventLog.add(event);
        logEvent(event);
        if (current.notify && alerts(event, current.degradedAlerts))
            gatherer.add(event, now);
    }
    emit eventsChanged();
    scheduleNotification();
    showStates();
}

void AlertControl::onStartClicked()
{
    // The designed button reads "停止" while probing runs.
    const bool running = startButton && startButton->text() != startCaption;
    if (running)
        feed.probingStarted();
    else
        feed.probingStopped();
    probing = running;
    showStates();
}

void AlertControl::onTableChanged()
{
    if (listCheckPending)
        return;
    listCheckPending = true;
    QTimer::singleShot(0, this, &AlertControl::forgetUnlisted);
}

// The latency cells change with every result; only addresses matter here.
void AlertControl::onTableDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.column() <= TargetTable::Address && bottomRight.column() >= TargetTable::Address)
        onTableChanged();
}

void AlertControl::forgetUnlisted()
{
    listCheckPending = false;
    if (!table)
        return;
    const QStringList rows = TargetTable::addresses(table);
    const QSet<QString> listed(rows.cbegin(), rows.cend());
    for (const QString &address : feed.monitor().addresses()) {
        if (!listed.contains(address))
            feed.forget(address);
    }
    nameTargets();
    showStates();
}

void AlertControl::nameTargets()
{
    // A renamed row's series carry the new name from now on.
    for (const QString &address : feed.monitor().addresses())
        feed.setName(address, names.name(address));
}

void AlertControl::applyMetrics()
{
    feed.stopListening();
    if (!current.metricsEnabled)
        return;
    const QString address = current.metricsListen.isEmpty() ? QString::fromLatin1(MetricsServer::defaultListen)
                                                            : current.metricsListen;
    QString error;
    if (!feed.listen(address, &error)) {
        const QString summary = QStringLiteral("指标端点无法开启");
        eventLog.addNote(clock(), summary + QStringLiteral("：") + error);
        emit eventsChanged();
        emit notified(summary, error);
        send(summary, error, false, false);
    }
}

bool AlertControl::setMetricsListen(const QString &addressPort, QString *error)
{
    return feed.listen(addressPort, error);
}

void AlertControl::scheduleNotification()
{
    const qint64 due = gatherer.nextDueMs();
    if (due < 0)
        return;
    // The bus is first asked when there is something to tell; its answer is
    // in by the time the gathered notification is due.
    createNotifier();
    notificationTimer.start(int(qBound<qint64>(0, due - clock(), hourMs)));
}

void AlertControl::sendDueNotification()
{
    const qint64 now = clock();
    if (const auto notification = gatherer.take(now))
        deliver(*notification);
    scheduleNotification();
}

void AlertControl::deliver(const Notification &notification)
{
    if (alertsPaused())
        return;
    emit notified(notification.summary, notification.body);
    send(notification.summary, notification.body, notification.downCount > 0, current.sound);
}

void AlertControl::send(const QString &summary, const QString &body, bool urgent, bool sound)
{
    // The desktop's notification service where there is one, else the tray.
    createNotifier();
    if (notifier->available())
        notifier->notify(summary, body, sound, urgent);
    else if (tray->showMessage(summary, body) && sound)
        QApplication::beep();
}

void AlertControl::createNotifier()
{
    if (notifier)
        return;
    notifier = new DesktopNotifier(this);
    connect(notifier, &DesktopNotifier::activated, this, &AlertControl::showWindow);
}

bool AlertControl::alertsPaused() const
{
    return alertsPausedUntil >= 0 && clock() < alertsPausedUntil;
}

void AlertControl::pauseAlertsUntil(qint64 timeMs)
{
    alertsPausedUntil = timeMs;
}

void AlertControl::showWindow()
{
    if (!window)
        return;
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void AlertControl::showStates()
{
    TrayIcon::Counts counts;
    counts.up = feed.monitor().count(State::Up);
    counts.degraded = feed.monitor().count(State::Degraded);
    counts.down = feed.monitor().count(State::Down);
    counts.unknown = table ? qMax(0, table->rowCount() - counts.up - counts.degraded - counts.down) : 0;
    tray->show(probing, counts);
}

EventLogWindow *AlertControl::openEvents()
{
    if (!eventsWindow) {
        eventsWindow = new EventLogWindow(eventLog, [this](const QString &address) { return names.name(address); },
                                          window);
        connect(this, &AlertControl::eventsChanged, eventsWindow.data(), &EventLogWindow::refresh);
    }
    eventsWindow->show();
    eventsWindow->raise();
    eventsWindow->activateWindow();
    return eventsWindow;
}

void AlertControl::openPreferences()
{
    auto *dialog = new PreferencesDialog(current, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { applySettings(dialog->settings()); });
    dialog->open();
}

void AlertControl::applySettings(const AlertSettings &settings)
{
    if (settings == current)
        return;
    settings.save(preferences);
    const bool logChanged = settings.logEnabled != current.logEnabled || settings.logFolder != current.logFolder;
    const bool metricsChanged =
            settings.metricsEnabled != current.metricsEnabled || settings.metricsListen != current.metricsListen;
    current = settings;
    feed.setRules(current.rules);
    gatherer.setDegradedAlerts(current.degradedAlerts);
    if (logChanged)
        applyLog();
    if (metricsChanged)
        applyMetrics();
    emit settingsChanged();
}

QString AlertControl::label(const QString &address) const
{
    const QString name = names.name(address);
    return name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address);
}

bool AlertControl::eventFilter(QObject *watched, QEvent *event)
{
    // Minimised to the tray: the window hides, the tray icon brings it back.
    if (watched == window && event->type() == QEvent::WindowStateChange && current.minimiseToTray
        && tray->exists() && window->isMinimized()) {
        QTimer::singleShot(0, window.data(), &QWidget::hide);
    }
    return QObject::eventFilter(watched, event);
}

void AlertControl::applyLog()
{
    if (!current.logEnabled || current.logFolder.isEmpty()) {
        logFile.reset();
        return;
    }
    if (!logFile) {
        logFile = std::make_unique<MonitorLog>();
        connect(logFile.get(), &MonitorLog::failed, this, &AlertControl::noteLogFailure);
    }
    logFile->setFolder(current.logFolder);
}

void AlertControl::logEvent(const StateEvent &event)
{
    if (!logFile)
        return;
    LogRecord record;
    record.timeMs = event.timeMs;
    record.kind = QStringLiteral("state");
    record.address = event.address;
    record.name = names.name(event.address);
    record.from = EventLog::csvState(event.from);
    record.to = EventLog::csvState(event.to);
    record.outageMs = event.outageMs;
    record.lostReplies = event.lostReplies;
    logFile->append(std::move(record));
}

void AlertControl::logResult(const QString &address, int latency, qint64 timeMs)
{
    if (!logFile)
        return;
    LogRecord record;
    record.timeMs = timeMs;
    record.kind = QStringLiteral("result");
    record.address = address;
    record.name = names.name(address);
    record.latencyMs = latency;
    logFile->append(std::move(record));
}

void AlertControl::noteLogFailure(const QString &message)
{
    const QString summary = QStringLiteral("日志文件写不进去");
    eventLog.addNote(clock(), summary + QStringLiteral("：") + message);
    emit eventsChanged();
    if (alertsPaused())
        return;
    emit notified(summary, message);
    send(summary, message, false, false);
}
