// SPDX-License-Identifier: MIT
#include "metrics/connectionio.h"

#include "platform/eintr.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ConnectionIo {

// Makes the exporter's socket calls on Linux, running those that a signal can interrupt through
// retryOnEintr().
Wait waitFor(socket_t socket, bool forWriting, int timeoutMs)
{
    pollfd entry{};
    entry.fd = socket;
    entry.events = forWriting ? POLLOUT : POLLIN;
    const int result = retryOnEintr([&] { return ::poll(&entry, 1, timeoutMs); });
    if (result == 0)
        return Wait::TimedOut;
    // POLLERR and POLLHUP count as Ready, so the recv() or send() that follows reports them.
    if (result < 0 || (entry.revents & POLLNVAL) != 0)
        return Wait::Failed;
    return Wait::Ready;
}

long receive(socket_t socket, char *data, std::size_t size)
{
    return retryOnEintr([&] { return ::recv(socket, data, size, 0); });
}

long sendSome(socket_t socket, const char *data, std::size_t size)
{
    // A peer gone away must not raise SIGPIPE in the program.
    return retryOnEintr([&] { return ::send(socket, data, size, MSG_NOSIGNAL); });
}

// Unlike close(), shutdown() keeps the descriptor number taken, so another thread still waiting on
// it wakes without the number being reused meanwhile.
void interrupt(socket_t socket)
{
    ::shutdown(socket, SHUT_RDWR);
}

void close(socket_t socket)
{
    ::close(socket);
}

} // namespace ConnectionIo
