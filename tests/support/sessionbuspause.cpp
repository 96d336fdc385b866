// SPDX-License-Identifier: MIT
#include "support/sessionbuspause.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <signal.h>
#include <sys/types.h>

namespace {
const QString connectionName = QStringLiteral("zentiro-test-bus-pause");
const QString daemonName = QStringLiteral("org.freedesktop.DBus");
} // namespace

SessionBusPause::SessionBusPause()
{
    // Never the desktop's own bus.
    if (qEnvironmentVariable("ZENTIRO_DBUS_SESSION") != QLatin1String("private")) {
        problem = QStringLiteral("not on the private session bus of tests/support/dbus-session-run.sh");
        return;
    }
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        QDBusMessage call = QDBusMessage::createMethodCall(daemonName, QStringLiteral("/org/freedesktop/DBus"),
                                                           daemonName, QStringLiteral("GetConnectionUnixProcessID"));
        call << daemonName;
        const QDBusReply<uint> reply = bus.call(call);
        if (reply.isValid())
            daemon = reply.value();
        else
            problem = reply.error().message();
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

SessionBusPause::~SessionBusPause()
{
    resume();
}

bool SessionBusPause::stop()
{
    if (daemon <= 0 || ::kill(pid_t(daemon), SIGSTOP) != 0)
        return false;
    stopped = true;
    return true;
}

bool SessionBusPause::resume()
{
    if (!stopped)
        return true;
    if (::kill(pid_t(daemon), SIGCONT) != 0)
        return false;
    stopped = false;
    return true;
}
