// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ALERTCONTROL_H
#define ZENTIRO_ALERTCONTROL_H

#include "alerts/alertgatherer.h"
#include "alerts/eventlog.h"
#include "alerts/targetstates.h"
#include "settings/settings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class DesktopNotifier;
class EventLogWindow;
class QAction;
class QMenu;
class QPushButton;
class TargetNames;
class TrayIcon;

// Telling the user about the targets' states: the notifications when one
// drops or comes back, the tray icon, the event log window and the
// preferences. It shows what the states' owner keeps and is told of their
// changes; the start button is only clicked for the tray's menu.
class AlertControl : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;

    AlertControl(QPushButton *startButton, QWidget *window, Settings &settings, const TargetNames &names,
                 const TargetStates &monitor, const EventLog &events, Clock clock);
    ~AlertControl() override;

    // The actions of the table's context menu.
    void addMenuActions(QMenu *menu);

    const TargetStates &monitor() const { return states; }
    const EventLog &events() const { return eventLog; }
    Settings &settings() const { return userSettings; }
    // The states' rules as the user set them.
    StateRules rules() const;
    DesktopNotifier *desktopNotifier() const { return notifier; }
    TrayIcon *trayIcon() const { return tray; }
    QMenu *trayMenu() const { return trayMenuShown.get(); }
    EventLogWindow *openEvents();
    // No notifications until the time given, or until resumed (-1: resumed).
    void pauseAlertsUntil(qint64 timeMs);

    // The tray shows the states; targets is how many rows there are.
    void showStates(bool probing, int targets);
    // A notification will be due: the desktop's service is asked for first.
    void prepareNotifier();
    // The gathered notification, unless alerts are paused.
    void deliver(const Notification &notification);
    // A failure the user should know of; one of the log file waits while
    // alerts are paused.
    void tellFailure(const QString &summary, const QString &message);
    void tellLogFailure(const QString &summary, const QString &message);

signals:
    // A notification went out (to the desktop or the tray).
    void notified(const QString &summary, const QString &body);
    // The event log gained entries.
    void eventsChanged();
    // The user changed the preferences; those of the log file or the metrics
    // endpoint come after it.
    void settingsChanged();
    void logSettingsChanged();
    void metricsSettingsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    QMenu *createTrayMenu();
    void send(const QString &summary, const QString &body, bool urgent, bool sound);
    void createNotifier();
    void showWindow();
    void openPreferences();
    void settingsSet(const QStringList &keys);
    bool alertsPaused() const;

    QPointer<QPushButton> startButton;
    QPointer<QWidget> window;
    Settings &userSettings;
    const TargetNames &names;
    const TargetStates &states;
    const EventLog &eventLog;
    Clock clock;
    bool probing = false;
    qint64 alertsPausedUntil = -1;
    DesktopNotifier *notifier = nullptr;
    TrayIcon *tray = nullptr;
    std::unique_ptr<QMenu> trayMenuShown;
    QPointer<EventLogWindow> eventsWindow;
    QAction *eventsAction = nullptr;
    QAction *preferencesAction = nullptr;
    QAction *startStopAction = nullptr;
};

#endif // ZENTIRO_ALERTCONTROL_H
