// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_NOTIFICATIONBUS_H
#define ZENTIRO_NOTIFICATIONBUS_H

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QDBusMessage;
class QDBusPendingCall;
class QDBusPendingCallWatcher;

// DesktopNotifier's side on the session bus, on a thread of its own: every
// call there may block for as long as the bus daemon is hung, so the window
// only hears from it through queued signals. Each call has a time-out; only
// connecting to the bus has none Qt would let us set.
class NotificationBus : public QObject
{
    Q_OBJECT

public:
    explicit NotificationBus(QObject *parent = nullptr);
    ~NotificationBus() override;

    // Connects, follows the service and asks whether it is there. Runs on the
    // bus thread once it has started.
    void start();
    // Sends one notification; answers with shown() or notShown().
    void send(const QString &summary, const QString &body, bool sound, bool urgent);
    // The owner lets go: whatever is still waiting on the bus does nothing more.
    // Safe from any thread.
    void abandon() { abandoned = true; }

signals:
    // Whether the service is running or can be started, when the bus has said.
    void availabilityKnown(bool available);
    void shown();
    void notShown(const QString &reason);
    // The user clicked one of our notifications.
    void activated();

private slots:
    // Slots by name: the bus connects signals to no other kind.
    void actionInvoked(uint id, const QString &actionKey, const QDBusMessage &message);
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner,
                          const QDBusMessage &message);

private:
    void checkAvailability();
    void checkActivatable();
    void watch(const QDBusPendingCall &call, const std::function<void(QDBusPendingCallWatcher *)> &done);
    void report(bool available);
    void remember(const QString &sender, uint id);

    std::unique_ptr<QDBusConnection> bus;
    QString connectError;
    // Clicks count on notifications the service gave us, by its connection.
    QList<QPair<QString, uint>> ids;
    enum class Known { Nothing, Available, Unavailable };
    Known known = Known::Nothing;
    std::atomic<bool> abandoned{false};
};

#endif // ZENTIRO_NOTIFICATIONBUS_H
