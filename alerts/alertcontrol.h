// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ALERTCONTROL_H
#define ZENTIRO_ALERTCONTROL_H

#include "alerts/alertgatherer.h"
#include "alerts/alertsettings.h"
#include "alerts/eventlog.h"
#include "alerts/targetmonitor.h"
#include "monitoring/targetfeed.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class DesktopNotifier;
class EventLogWindow;
class MonitorLog;
class Preferences;
class QAction;
class QMenu;
class QModelIndex;
class QPushButton;
class QTableWidget;
class TargetNames;
class TrayIcon;

// Watching the targets for the user: their states from the results, the
// notifications when one drops or comes back, the tray icon, the event log
// and the log file. It only follows the window: the table, the start button
// and the results it is given; nothing of the window changes for it.
class AlertControl : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;

    AlertControl(QTableWidget *table, QPushButton *startButton, QWidget *window, Preferences &preferences,
                 const TargetNames &names);
    ~AlertControl() override;

    // A result that reached the window.
    void record(const QString &address, int latency);
    // The user's names changed: the targets' series carry the new ones.
    void nameTargets();
    // Results recorded while a Pause lives are replays, not results.
    class Pause
    {
    public:
        explicit Pause(AlertControl &control) : control(control) { ++control.paused; }
        ~Pause() { --control.paused; }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        AlertControl &control;
    };

    // The actions of the table's context menu.
    void addMenuActions(QMenu *menu);

    const TargetMonitor &monitor() const { return feed.monitor(); }
    const MetricsStore &metrics() const { return feed.metrics(); }
    // Turns the metrics endpoint on ("ADDRESS:PORT"); false with *error set
    // when nothing could listen there.
    bool setMetricsListen(const QString &addressPort, QString *error);
    // The endpoint's port while it listens, else 0.
    int metricsPort() const { return feed.listeningPort(); }
    const EventLog &events() const { return eventLog; }
    const AlertSettings &settings() const { return current; }
    void applySettings(const AlertSettings &settings);
    // Milliseconds since the epoch; tests set a clock of their own.
    void setClock(Clock clock);
    DesktopNotifier *desktopNotifier() const { return notifier; }
    TrayIcon *trayIcon() const { return tray; }
    QMenu *trayMenu() const { return trayMenuShown.get(); }
    EventLogWindow *openEvents();
    // No notifications until the time given, or until resumed (-1: resumed).
    void pauseAlertsUntil(qint64 timeMs);

signals:
    // A notification went out (to the desktop or the tray).
    void notified(const QString &summary, const QString &body);
    // The event log gained entries.
    void eventsChanged();
    // The user changed the preferences.
    void settingsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    QMenu *createTrayMenu();
    void onStartClicked();
    void onTableChanged();
    void onTableDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void forgetUnlisted();
    void logEvent(const StateEvent &event);
    void logResult(const QString &address, int latency, qint64 timeMs);
    void scheduleNotification();
    void sendDueNotification();
    void deliver(const Notification &notification);
    void send(const QString &summary, const QString &body, bool urgent, bool sound);
    void createNotifier();
    void showWindow();
    void showStates();
    void openPreferences();
    void applyLog();
    void applyMetrics();
    void noteLogFailure(const QString &message);
    QString label(const QString &address) const;
    bool alertsPaused() const;

    QPointer<QTableWidget> table;
    QPointer<QPushButton> startButton;
    QPointer<QWidget> window;
    Preferences &preferences;
    const TargetNames &names;
    AlertSettings current;
    TargetFeed feed;
    AlertGatherer gatherer;
    EventLog eventLog;
    Clock clock;
    bool probing = false;
    int paused = 0;
    bool listCheckPending = false;
    qint64 alertsPausedUntil = -1;
    QTimer notificationTimer;
    DesktopNotifier *notifier = nullptr;
    TrayIcon *tray = nullptr;
    std::unique_ptr<QMenu> trayMenuShown;
    std::unique_ptr<MonitorLog> logFile;
    QPointer<EventLogWindow> eventsWindow;
    QAction *eventsAction = nullptr;
    QAction *preferencesAction = nullptr;
    QAction *startStopAction = nullptr;
};

#endif // ZENTIRO_ALERTCONTROL_H
