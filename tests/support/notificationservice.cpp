// SPDX-License-Identifier: MIT
#include "support/notificationservice.h"

#include <QTimer>

namespace {
// Plays the desktop's notification service on the session bus, over a private connection. start()
// exports the slots and claims the name; from then on Notify records each call and answers it with
// a fresh id, at once or from a timer. Tests read the records and emit the signals a real service
// would.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = serviceName;
// NotificationClosed's reason for a CloseNotification call.
const uint closedByCall = 3;

// A connection name of its own for each service, so that one made after
// another never finds the old connection.
QString newConnectionName()
{
    static int made = 0;
    return QStringLiteral("zentiro-test-notifications-%1").arg(++made);
}
} // namespace

NotificationService::NotificationService(QObject *parent)
    : QObject(parent), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, newConnectionName()))
{
}

NotificationService::~NotificationService()
{
    stop();
    QDBusConnection::disconnectFromBus(bus.name());
}

bool NotificationService::start()
{
    // The object comes first, so that a client that sees the name appear can already call it.
    return bus.isConnected()
        && bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots)
        && bus.registerService(serviceName);
}

void NotificationService::stop()
{
    bus.unregisterService(serviceName);
    bus.unregisterObject(objectPath);
}

bool NotificationService::invokeAction(uint id, const QString &actionKey)
{
    return sendSignal(QStringLiteral("ActionInvoked"), {id, actionKey});
}

QStringList NotificationService::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
}

QString NotificationService::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    // QtDBus sends the returned string first, then these reference parameters in their order.
    vendor = QStringLiteral("Zentiro tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("recording service");
}

uint NotificationService::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                 const QString &summary, const QString &body,
                                 const QStringList &actions, const QVariantMap &hints,
                                 int expireTimeout, const QDBusMessage &message)
{
    const uint id = ++lastId;
    // The record is made before any delay, so a test can see a call that is still unanswered. A
    // call with replacesId set also gets a new id and an entry of its own.
    received.append({message.service(), appName, replacesId, appIcon, summary, body, actions, hints,
                     expireTimeout, id});
    if (replyDelay <= 0)
        return id;

    // From here on QtDBus sends no reply itself: the 0 returned below never reaches the caller,
    // and the timer sends the real id.
    message.setDelayedReply(true);
    ++held;
    const QDBusMessage reply = message.createReply(QVariant::fromValue(id));
    // With this object as context, the timer does not fire once the service is destroyed: such a
    // call stays unanswered.
    QTimer::singleShot(replyDelay, this, [this, reply] {
        bus.send(reply);
        --held;
    });
    return 0;
}

void NotificationService::CloseNotification(uint id)
{
    closedIds.append(id);
    sendSignal(QStringLiteral("NotificationClosed"), {id, closedByCall});
}

bool NotificationService::sendSignal(const QString &name, const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, name);
    signal.setArguments(arguments);
    return bus.send(signal);
}
