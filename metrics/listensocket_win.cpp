// SPDX-License-Identifier: MIT
#include "metrics/listensocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace ListenSocket {

namespace {
// Opens the listening socket through Winsock and sorts the error numbers that can come of it. Each
// failure in open() leaves through refuse(), which pairs INVALID_SOCKET with the number
// failureOf() later reads. Winsock must already be started in the process, as open() does not
// start it.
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
    address.sin_port = htons(static_cast<u_short>(port));
    // Only a numeric address passes; a name is refused with WSAEINVAL, without a lookup.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        return refuse(WSAEINVAL, systemError);
    const socket_t listening = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listening == INVALID_SOCKET)
        return refuse(::WSAGetLastError(), systemError);
    // SO_REUSEADDR would let another program take the port from under us
    // here; this option keeps it ours alone.
    const BOOL yes = TRUE;
    ::setsockopt(listening, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&yes), sizeof yes);
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listening, backlog) != 0) {
        // Winsock keeps its errors apart from errno, and closesocket() may replace the last one,
        // so it is read before the cleanup.
        const int error = ::WSAGetLastError();
        ::closesocket(listening);
        return refuse(error, systemError);
    }
    return listening;
}

Failure failureOf(int systemError)
{
    switch (systemError) {
    case WSAEADDRINUSE:
        return Failure::InUse;
    case WSAEADDRNOTAVAIL:
        return Failure::NotLocal;
    case WSAEACCES:
        return Failure::Permission;
    case 0:
        return Failure::None;
    default:
        return Failure::Other;
    }
}

} // namespace ListenSocket
