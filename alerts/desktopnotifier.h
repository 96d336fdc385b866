// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_DESKTOPNOTIFIER_H
#define ZENTIRO_DESKTOPNOTIFIER_H

#include <QObject>
#include <QString>

#include <optional>

class NotificationBus;
class QThread;

// Shows notifications on the desktop: on Linux through the session bus's
// org.freedesktop.Notifications service, elsewhere not at all. The bus is
// only ever used on a thread of the notifier's own, so a slow or hung bus or
// service never holds up the window; it costs notifications instead.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Whether a notification service is running or can be started, as the
    // bus last said; until it has, yes (a send finds out). Never waits.
    bool available() const;
    // Sends a notification and returns at once. Urgent ones are for devices
    // that went down; sound asks the service for the warning sound. While
    // one is on its way, only the latest of those after it waits its turn.
    void notify(const QString &summary, const QString &body, bool sound, bool urgent);
    // Notifications sent and not answered by the service yet.
    int pending() const { return (sending ? 1 : 0) + (waiting ? 1 : 0); }

signals:
    // The user clicked one of our notifications.
    void activated();
    // A notification could not be shown; said once until one is shown again.
    void failed(const QString &reason);

private:
    struct Request
    {
        QString summary;
        QString body;
        bool sound = false;
        bool urgent = false;
    };

    void dispatch(const Request &request);
    void finished();
    void callFailed(const QString &reason);

    QThread *thread = nullptr;
    NotificationBus *bus = nullptr;
    bool sending = false;
    std::optional<Request> waiting;
    bool failing = false;
    bool unavailable = false;
};

#endif // ZENTIRO_DESKTOPNOTIFIER_H
