// SPDX-License-Identifier: MIT
#include "support/sessionbuspause.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include <chrono>

#include <signal.h>
#include <sys/types.h>

namespace {
// The constructor asks the bus for its daemon's process id, which stop() and resume() then signal.
// Each stop() also starts a watchdog thread that waits for resume() or the limit. Whichever comes
// first continues the daemon and clears stopped, so the other leaves it alone. A second stop()
// fails until resume() has joined the watchdog, even if the limit has already passed.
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

bool SessionBusPause::stop(int limitMs)
{
    // An id of 0 must not reach kill(), which would then stop the test's own process group.
    if (daemon <= 0 || watchdog.joinable() || ::kill(pid_t(daemon), SIGSTOP) != 0)
        return false;
    // Set before the thread starts, or the watchdog could find it false and end at once.
    stopped = true;
    watchdog = std::thread([this, limitMs] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!resumed.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return !stopped; }))
            continueDaemon();
    });
    return true;
}

bool SessionBusPause::resume()
{
    bool done = true;
    {
        // The lock is given up before join(): the watchdog needs the mutex to come out of its
        // wait, so joining with it held would deadlock.
        const std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            done = continueDaemon();
    }
    resumed.notify_all();
    if (watchdog.joinable())
        watchdog.join();
    return done;
}

// With the mutex held.
bool SessionBusPause::continueDaemon()
{
    if (::kill(pid_t(daemon), SIGCONT) != 0)
        return false;
    stopped = false;
    return true;
}
