// SPDX-License-Identifier: MIT
// The freedesktop.org notification service on the session bus, seen from the
// bus thread.
#include "alerts/notificationbus.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = serviceName;
const QString daemonName = QStringLiteral("org.freedesktop.DBus");
const QString daemonPath = QStringLiteral("/org/freedesktop/DBus");
const QString appName = QStringLiteral("Zentiro");
// As installed: the icon by resources/org.example.zentiro.desktop's Icon=,
// and that desktop file.
const QString iconName = QStringLiteral("zentiro");
const QString desktopEntry = QStringLiteral("org.example.zentiro");
// The key the service reports for a click on the notification itself.
const QString defaultAction = QStringLiteral("default");
const QString showWindowLabel = QStringLiteral("显示窗口");
// The sound naming specification's name for a warning.
const QString warningSound = QStringLiteral("dialog-warning");
const uchar normalUrgency = 1;
const uchar criticalUrgency = 2;
const uint replacesNothing = 0;
const int serviceDecidesTimeout = -1;
const QString noSessionBus = QStringLiteral("no session bus");
// Clicks on older notifications than these no longer show the window.
const int rememberedIds = 64;
// The daemon answers its own questions at once unless it is hung.
const int daemonCallTimeoutMs = 3000;
// The service may first have to be started for a notification, or be slow
// on a busy desktop.
const int notifyTimeoutMs = 10000;

QDBusMessage notifyCall(const QString &summary, const QString &body, bool sound, bool urgent)
{
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgent ? criticalUrgency : normalUrgency));
    if (sound)
        hints.insert(QStringLiteral("sound-name"), warningSound);

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                       QStringLiteral("Notify"));
    call << appName << replacesNothing << iconName << summary << body
         << QStringList{defaultAction, showWindowLabel} << hints << serviceDecidesTimeout;
    return call;
}

QDBusMessage daemonCall(const QString &method)
{
    return QDBusMessage::createMethodCall(daemonName, daemonPath, daemonName, method);
}

QString reasonOf(const QDBusError &error)
{
    return error.message().isEmpty() ? error.name() : error.message();
}
} // namespace

NotificationBus::NotificationBus(QObject *parent) : QObject(parent) {}

NotificationBus::~NotificationBus() = default;

void NotificationBus::start()
{
    // Waits for as long as a hung daemon takes to let us in.
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (abandoned)
        return;
    if (!session.isConnected()) {
        connectError = session.lastError().message();
        report(false);
        return;
    }
    bus = std::make_unique<QDBusConnection>(session);
    // Any sender: following the service's name would ask the daemon without
    // a time-out. Clicks are matched to the sender of our notifications, and
    // the daemon's own signal to the daemon.
    bus->connect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(actionInvoked(uint,QString,QDBusMessage)));
    bus->connect(QString(), daemonPath, daemonName, QStringLiteral("NameOwnerChanged"), {serviceName},
                 QString(), this, SLOT(nameOwnerChanged(QString,QString,QString,QDBusMessage)));
    checkAvailability();
}

void NotificationBus::send(const QString &summary, const QString &body, bool sound, bool urgent)
{
    if (abandoned)
        return;
    // A call on no bus at all would never finish.
    if (!bus) {
        emit notShown(connectError.isEmpty() ? noSessionBus : connectError);
        return;
    }
    watch(bus->asyncCall(notifyCall(summary, body, sound, urgent), notifyTimeoutMs),
          [this](QDBusPendingCallWatcher *done) {
              const QDBusPendingReply<uint> reply = *done;
              if (reply.isError()) {
                  emit notShown(reasonOf(reply.error()));
                  return;
              }
              remember(reply.reply().service(), reply.value());
              report(true);
              emit shown();
          });
}

void NotificationBus::actionInvoked(uint id, const QString &actionKey, const QDBusMessage &message)
{
    if (actionKey == defaultAction && ids.contains(qMakePair(message.service(), id)))
        emit activated();
}

void NotificationBus::nameOwnerChanged(const QString &name, const QString &, const QString &newOwner,
                                       const QDBusMessage &message)
{
    if (name != serviceName || message.service() != daemonName)
        return;
    if (!newOwner.isEmpty())
        report(true);
    else
        checkActivatable();
}

void NotificationBus::checkAvailability()
{
    QDBusMessage call = daemonCall(QStringLiteral("NameHasOwner"));
    call << serviceName;
    watch(bus->asyncCall(call, daemonCallTimeoutMs), [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<bool> reply = *done;
        // No answer is no news: what was known stays so.
        if (reply.isError())
            return;
        if (reply.value())
            report(true);
        else
            checkActivatable();
    });
}

void NotificationBus::checkActivatable()
{
    watch(bus->asyncCall(daemonCall(QStringLiteral("ListActivatableNames")), daemonCallTimeoutMs),
          [this](QDBusPendingCallWatcher *done) {
              const QDBusPendingReply<QStringList> reply = *done;
              if (!reply.isError())
                  report(reply.value().contains(serviceName));
          });
}

void NotificationBus::watch(const QDBusPendingCall &call,
                            const std::function<void(QDBusPendingCallWatcher *)> &done)
{
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        if (!abandoned)
            done(finished);
    });
}

void NotificationBus::report(bool available)
{
    const Known now = available ? Known::Available : Known::Unavailable;
    if (now == known)
        return;
    known = now;
    emit availabilityKnown(available);
}

void NotificationBus::remember(const QString &sender, uint id)
{
    ids.append(qMakePair(sender, id));
    while (ids.size() > rememberedIds)
        ids.removeFirst();
}
