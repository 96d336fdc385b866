// SPDX-License-Identifier: MIT
// Notifications through the freedesktop.org notification service on the
// session bus.
#include "alerts/desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent)
{
    // The bus keeps following the name, so a service started later counts.
    QDBusConnection::sessionBus().connect(serviceName, objectPath, interfaceName,
                                          QStringLiteral("ActionInvoked"), this,
                                          SLOT(actionInvoked(uint,QString)));
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::available() const
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return false;
    if (daemon->isServiceRegistered(serviceName).value())
        return true;
    return daemon->activatableServiceNames().value().contains(serviceName);
}

void DesktopNotifier::notify(const QString &summary, const QString &body, bool sound, bool urgent)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // A call on no bus at all would never finish.
    if (!bus.isConnected()) {
        const QString reason = bus.lastError().message();
        callFailed(reason.isEmpty() ? noSessionBus : reason);
        return;
    }
    const QDBusPendingCall call = bus.asyncCall(notifyCall(summary, body, sound, urgent));
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    ++waiting;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        --waiting;
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            const QDBusError error = reply.error();
            callFailed(error.message().isEmpty() ? error.name() : error.message());
            return;
        }
        failing = false;
        remember(reply.value());
    });
}

void DesktopNotifier::actionInvoked(uint id, const QString &actionKey)
{
    if (actionKey == defaultAction && ids.contains(id))
        emit activated();
}

void DesktopNotifier::remember(uint id)
{
    ids.append(id);
    while (ids.size() > rememberedIds)
        ids.removeFirst();
}

void DesktopNotifier::callFailed(const QString &reason)
{
    if (failing)
        return;
    failing = true;
    emit failed(reason);
}
