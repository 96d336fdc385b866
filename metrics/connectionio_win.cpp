// SPDX-License-Identifier: MIT
#include "metrics/connectionio.h"

#include <winsock2.h>

#include <climits>

namespace ConnectionIo {

namespace {
// Makes the exporter's socket calls through Winsock, whose lengths are int. A larger size is cut
// to INT_MAX, so one call may move less than asked and the caller has to go on from the returned
// count.
int chunk(std::size_t size)
{
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}
} // namespace

Wait waitFor(socket_t socket, bool forWriting, int timeoutMs)
{
    WSAPOLLFD entry{};
    entry.fd = socket;
    entry.events = forWriting ? POLLOUT : POLLRDNORM;
    const int result = ::WSAPoll(&entry, 1, timeoutMs);
    if (result == 0)
        return Wait::TimedOut;
    // A hang-up or socket error counts as Ready; the next recv() or send() then returns it as 0 or
    // -1.
    if (result < 0 || (entry.revents & POLLNVAL) != 0)
        return Wait::Failed;
    return Wait::Ready;
}

long receive(socket_t socket, char *data, std::size_t size)
{
    return ::recv(socket, data, chunk(size), 0);
}

long sendSome(socket_t socket, const char *data, std::size_t size)
{
    return ::send(socket, data, chunk(size), 0);
}

void interrupt(socket_t socket)
{
    ::shutdown(socket, SD_BOTH);
}

void close(socket_t socket)
{
    ::closesocket(socket);
}

} // namespace ConnectionIo
