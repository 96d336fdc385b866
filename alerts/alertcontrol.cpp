// SPDX-License-Identifier: MIT
#include "alerts/alertcontrol.h"

#include "alerts/desktopnotifier.h"
#include "alerts/eventlogwindow.h"
#include "alerts/preferencesdialog.h"
#include "alerts/trayicon.h"
#include "lists/targetnames.h"
#include "settings/settingkeys.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <limits>
#include <utility>

namespace {
// Turns changes in the targets' states into what the user sees: notifications, the tray icon and
// its menu, the event log window and the preferences dialog. A finished notification enters
// through deliver(), is dropped while alerts are paused, and otherwise leaves through send(), by
// the desktop service or the tray. Changed settings come back through settingsSet(), which sorts
// their keys and signals the groups concerned. The states, names and events are only read here;
// the class's own state is the pause time, the probing flag and the windows and actions it made.
constexpr qint64 hourMs = 3600 * 1000;
// The largest time there is, so alertsPaused() needs no special case: the clock stays below it
// until a resume sets -1.
constexpr qint64 untilResumed = std::numeric_limits<qint64>::max();
const QString startCaption = QStringLiteral("开始");
const QString stopCaption = QStringLiteral("停止");

// The states' rules until the user sets them are the settings' defaults.
constexpr StateRules defaultRules;
// The same defaults stand in StateRules and in SettingKeys; changing one without the other stops
// the build here.
static_assert(defaultRules.downAfter == SettingKeys::downAfter.defaultValue);
static_assert(defaultRules.upAfter == SettingKeys::upAfter.defaultValue);
static_assert(defaultRules.lossPercent == SettingKeys::lossPercent.defaultValue);
static_assert(defaultRules.latencyThresholdMs == SettingKeys::latencyThresholdMs.defaultValue);
static_assert(defaultRules.slowAfter == SettingKeys::latencyRun.defaultValue);

// What the table, the log file and the endpoint follow; the others (the
// remembered list) are none of theirs.
bool anyOf(const QStringList &keys, std::initializer_list<QString> wanted)
{
    for (const QString &key : wanted) {
        if (keys.contains(key))
            return true;
    }
    return false;
}
} // namespace

// The settings, names, states and event log are held by reference, so they must outlive this
// object. The button and window are guarded pointers that turn null when either is deleted. The
// order matters: the tray menu takes the actions createActions() made, and the tray icon takes the
// menu.
AlertControl::AlertControl(QPushButton *startButton, QWidget *window, Settings &settings,
                           const TargetNames &names, const TargetStates &monitor, const EventLog &events,
                           Clock now)
    : QObject(window)
    , startButton(startButton)
    , window(window)
    , userSettings(settings)
    , names(names)
    , states(monitor)
    , eventLog(events)
    , clock(std::move(now))
{
    connect(&userSettings, &Settings::changed, this, &AlertControl::settingsSet);
    createActions();
    trayMenuShown.reset(createTrayMenu());
    tray = new TrayIcon(trayMenuShown.get(), this);
    connect(tray, &TrayIcon::activated, this, &AlertControl::showWindow);
    window->installEventFilter(this);
}

// Defined here because QMenu is only forward declared in the header, and the unique_ptr needs the
// complete type to delete it.
AlertControl::~AlertControl() = default;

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
    // A shortcut works only for an action that belongs to a widget; without this, Ctrl+, would do
    // nothing until some menu in the window held the action.
    window->addAction(preferencesAction);
    startStopAction = new QAction(startCaption, this);
    startStopAction->setObjectName(QStringLiteral("trayStartAction"));
    // The window's own button does the work, so both stay in step.
    connect(startStopAction, &QAction::triggered, this, [this] {
        if (startButton)
            startButton->click();
    });
}

// The menu has no parent, so the caller owns it; the constructor puts it in trayMenuShown. The
// three shared actions belong to this object, and adding them to a menu does not hand them over.
QMenu *AlertControl::createTrayMenu()
{
    auto *menu = new QMenu;
    menu->setObjectName(QStringLiteral("trayMenu"));
    menu->addAction(QStringLiteral("显示窗口"), this, &AlertControl::showWindow)
            ->setObjectName(QStringLiteral("showWindowAction"));
    menu->addAction(startStopAction);
    QMenu *pause = menu->addMenu(QStringLiteral("暂停提醒"));
    pause->setObjectName(QStringLiteral("pauseAlertsMenu"));
    // The end is worked out when the item is chosen: at clock 1,000,000 it is 4,600,000.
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
    // The caption is refreshed only as the menu opens, from the probing flag showStates() last
    // stored.
    connect(menu, &QMenu::aboutToShow, this,
            [this] { startStopAction->setText(probing ? stopCaption : startCaption); });
    return menu;
}

void AlertControl::addMenuActions(QMenu *menu)
{
    menu->addSeparator();
    menu->addAction(eventsAction);
    menu->addAction(preferencesAction);
}

// A notification that arrives during a pause is lost, not kept for the resume. One with at least
// one target down goes out as urgent, even if it also tells of recoveries.
void AlertControl::deliver(const Notification &notification)
{
    if (alertsPaused())
        return;
    emit notified(notification.summary, notification.body);
    send(notification.summary, notification.body, notification.downCount > 0, userSettings.value(SettingKeys::sound));
}

void AlertControl::send(const QString &summary, const QString &body, bool urgent, bool sound)
{
    // The desktop's notification service where there is one, else the tray.
    createNotifier();
    // The two flags change places here: notify() is passed sound before urgent, while send() takes
    // urgent first. On the tray path the beep sounds only if the message was shown.
    if (notifier->available())
        notifier->notify(summary, body, sound, urgent);
    else if (tray->showMessage(summary, body) && sound)
        QApplication::beep();
}

void AlertControl::prepareNotifier()
{
    // The bus is first asked when there is something to tell; its answer is
    // in by the time the gathered notification is due.
    createNotifier();
}

// Goes out even while alerts are paused, without sound and not urgent.
void AlertControl::tellFailure(const QString &summary, const QString &message)
{
    emit notified(summary, message);
    send(summary, message, false, false);
}

void AlertControl::tellLogFailure(const QString &summary, const QString &message)
{
    // During a pause the message is dropped here; nothing stores it for later.
    if (!alertsPaused())
        tellFailure(summary, message);
}

void AlertControl::createNotifier()
{
    // Created once, so the activated signal is connected once and a click shows the window a
    // single time.
    if (notifier)
        return;
    notifier = new DesktopNotifier(this);
    connect(notifier, &DesktopNotifier::activated, this, &AlertControl::showWindow);
}

bool AlertControl::alertsPaused() const
{
    // The end itself is no longer paused: with an end of 5000, clock 4999 is paused and 5000 is
    // not. A negative end means no pause, and the clock is then not asked.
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

void AlertControl::showStates(bool probingNow, int targets)
{
    probing = probingNow;
    TrayIcon::Counts counts;
    counts.up = states.count(State::Up);
    counts.degraded = states.count(State::Degraded);
    counts.down = states.count(State::Down);
    // Rows without a counted state are unknown: 10 rows with 6 up, 1 degraded and 2 down leave 1.
    // The floor of 0 covers more states being held than there are rows.
    counts.unknown = qMax(0, targets - counts.up - counts.degraded - counts.down);
    tray->show(probing, counts);
}

EventLogWindow *AlertControl::openEvents()
{
    // One window is reused for every call; the guarded pointer turns null if it is deleted, and
    // the next call builds and connects another.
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
    auto *dialog = new PreferencesDialog(userSettings, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the changes are collected only when the user accepts; cancelling
    // applies nothing.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { userSettings.apply(dialog->changes()); });
    dialog->open();
}

StateRules AlertControl::rules() const
{
    StateRules rules;
    rules.downAfter = userSettings.value(SettingKeys::downAfter);
    rules.upAfter = userSettings.value(SettingKeys::upAfter);
    rules.lossPercent = userSettings.value(SettingKeys::lossPercent);
    rules.latencyThresholdMs = userSettings.value(SettingKeys::latencyThresholdMs);
    rules.slowAfter = userSettings.value(SettingKeys::latencyRun);
    return rules;
}

// A new setting has to join one of these groups, or its change passes without a signal. A change
// of logFolder emits settingsChanged() and then logSettingsChanged(); one of sound emits only the
// first.
void AlertControl::settingsSet(const QStringList &keys)
{
    using namespace SettingKeys;
    const bool logChanged = anyOf(keys, {logEnabled.key(), logFolder.key(), storeEnabled.key(),
                                         storeFolder.key(), storeRawDays.key()});
    const bool metricsChanged = anyOf(keys, {metricsEnabled.key(), metricsListen.key()});
    const bool others = anyOf(keys, {downAfter.key(), upAfter.key(), lossPercent.key(), latencyThresholdMs.key(),
                                     latencyRun.key(), notify.key(), degradedAlerts.key(), sound.key(),
                                     logResults.key(), minimiseToTray.key(), traceOutages.key()});
    if (!logChanged && !metricsChanged && !others)
        return;
    emit settingsChanged();
    if (logChanged)
        emit logSettingsChanged();
    if (metricsChanged)
        emit metricsSettingsChanged();
}

bool AlertControl::eventFilter(QObject *watched, QEvent *event)
{
    // Minimised to the tray: the window hides, the tray icon brings it back.
    if (watched == window && event->type() == QEvent::WindowStateChange && userSettings.value(SettingKeys::minimiseToTray)
        && tray->exists() && window->isMinimized()) {
        // Hiding waits for the event loop, so the change of state is finished first. With the
        // window as context, the call is dropped if the window is deleted meanwhile.
        QTimer::singleShot(0, window.data(), &QWidget::hide);
    }
    return QObject::eventFilter(watched, event);
}
