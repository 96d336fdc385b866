// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_NOTIFICATIONSERVICE_H
#define ZENTIRO_NOTIFICATIONSERVICE_H

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A desktop notification service for the tests: on a bus connection of its
// own, so that calls to it really cross the bus even from the same process.
// Records every notification and answers with increasing ids, at once or
// after a delay; sends clicks on request.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString sender;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
    };

    explicit NotificationService(QObject *parent = nullptr);
    ~NotificationService() override;

    // Takes the service's name and object; false when the bus refuses either.
    bool start();
    // Gives both up, as a service that quits does.
    void stop();
    // Answers Notify after this long rather than at once.
    void setReplyDelay(int milliseconds) { replyDelay = milliseconds; }

    const QList<Notification> &notifications() const { return received; }
    // Notify calls held for a delayed answer and not answered yet.
    int unanswered() const { return held; }
    const QList<uint> &closed() const { return closedIds; }
    // Sends ActionInvoked, as the service does when the user clicks.
    bool invokeAction(uint id, const QString &actionKey);

public slots:
    // The service's methods, exported on the bus.
    QStringList GetCapabilities();
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout, const QDBusMessage &message);
    void CloseNotification(uint id);

private:
    bool sendSignal(const QString &name, const QVariantList &arguments);

    QDBusConnection bus;
    QList<Notification> received;
    QList<uint> closedIds;
    uint lastId = 0;
    int replyDelay = 0;
    int held = 0;
};

#endif // ZENTIRO_NOTIFICATIONSERVICE_H
