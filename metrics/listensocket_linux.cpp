// SPDX-License-Identifier: MIT
#include "metrics/listensocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ListenSocket {

namespace {
// Opens the listening socket on Linux and sorts the error numbers that can come of it. Every
// failure in open() leaves through refuse(), so the caller gets INVALID_SOCKET together with the
// number that failureOf() later turns into a cause.
socket_t refuse(int error, int *systemError)
{
    *systemError = error;
    return INVALID_SOCKET;
}
} // namespace

socket_t open(const std::string &host, int port, int backlog, int *systemError)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<in_port_t>(port));
    // Takes numeric addresses only and looks up no names. Malformed text sets no errno, hence the
    // explicit EINVAL.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return refuse(EINVAL, systemError);
    // SOCK_CLOEXEC keeps a program started from this process from inheriting the socket and
    // holding the port after it is closed here.
    const socket_t listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening == INVALID_SOCKET)
        return refuse(errno, systemError);
    // Lets a restart bind while the last run's connections linger in
    // TIME_WAIT. On Linux it never admits a second listener; SO_REUSEPORT,
    // which would, stays off.
    const int yes = 1;
    ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listening, backlog) != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(listening);
        return refuse(error, systemError);
    }
    return listening;
}

Failure failureOf(int systemError)
{
    switch (systemError) {
    case EADDRINUSE:
        return Failure::InUse;
    case EADDRNOTAVAIL:
        return Failure::NotLocal;
    case EACCES:
    case EPERM:
        return Failure::Permission;
    case 0:
        return Failure::None;
    default:
        return Failure::Other;
    }
}

} // namespace ListenSocket
