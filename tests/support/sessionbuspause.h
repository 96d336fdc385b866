// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SESSIONBUSPAUSE_H
#define ZENTIRO_SESSIONBUSPAUSE_H

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

// Hangs the tests' private session bus (support/dbus-session-run.sh) the way
// a stopped daemon hangs: SIGSTOP to the daemon, SIGCONT to go on. Continues
// it when it goes, so a test that fails half-way leaves no hung bus behind,
// and at the latest after the limit given, so that a thread stuck on the bus
// comes back and the test can fail rather than hang.
class SessionBusPause
{
public:
    // Asks the daemon its process id on a connection of its own, which
    // leaves the program's session bus connection as it was.
    SessionBusPause();
    ~SessionBusPause();
    SessionBusPause(const SessionBusPause &) = delete;
    SessionBusPause &operator=(const SessionBusPause &) = delete;

    // Empty when the daemon was found, else why not.
    QString error() const { return problem; }
    bool stop(int limitMs);
    bool resume();

private:
    bool continueDaemon();

    qint64 daemon = 0;
    QString problem;
    std::mutex mutex;
    std::condition_variable resumed;
    bool stopped = false;
    std::thread watchdog;
};

#endif // ZENTIRO_SESSIONBUSPAUSE_H
