// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_DESKTOPNOTIFIER_H
#define ZENTIRO_DESKTOPNOTIFIER_H

#include <QList>
#include <QObject>
#include <QString>

// Shows notifications on the desktop: on Linux through the session bus's
// org.freedesktop.Notifications service, elsewhere not at all. Nothing here
// waits for the service, so a slow or hung one never holds up the window.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    explicit DesktopNotifier(QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // Whether a notification service is running or can be started; asks the
    // bus itself, never the service.
    bool available() const;
    // Sends a notification and returns at once. Urgent ones are for devices
    // that went down; sound asks the service for the warning sound.
    void notify(const QString &summary, const QString &body, bool sound, bool urgent);
    // Notifications sent and not answered by the service yet.
    int pending() const { return waiting; }

signals:
    // The user clicked one of our notifications.
    void activated();
    // A notification could not be shown; said once until one is shown again.
    void failed(const QString &reason);

private slots:
    // The service reports clicks on every program's notifications.
    void actionInvoked(uint id, const QString &actionKey);

private:
    void remember(uint id);
    void callFailed(const QString &reason);

    QList<uint> ids;
    int waiting = 0;
    bool failing = false;
};

#endif // ZENTIRO_DESKTOPNOTIFIER_H
