// SPDX-License-Identifier: MIT
// A self-pipe, as for the requests to end: the handler only writes a byte.
#include "platform/reloadsignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int reloadFds[2] = {-1, -1};

extern "C" void onReloadSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: reading the list once is enough.
    [[maybe_unused]] const ssize_t written = ::write(reloadFds[1], &byte, 1);
    errno = saved;
}
} // namespace

ReloadSignal::ReloadSignal(QObject *parent) : QObject(parent) {}

ReloadSignal::~ReloadSignal()
{
    if (reloadFds[0] < 0)
        return;
    // Ignored before the pipe closes, so no handler writes to a reused descriptor.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, nullptr);
    ::close(reloadFds[0]);
    ::close(reloadFds[1]);
    reloadFds[0] = reloadFds[1] = -1;
}

bool ReloadSignal::install()
{
    if (reloadFds[0] >= 0 || ::pipe2(reloadFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(reloadFds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ReloadSignal::onRequest);
    struct sigaction action = {};
    action.sa_handler = onReloadSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &action, nullptr);
    return true;
}

void ReloadSignal::onRequest()
{
    char bytes[16];
    while (::read(reloadFds[0], bytes, sizeof bytes) > 0) {
    }
    emit reloadRequested();
}
