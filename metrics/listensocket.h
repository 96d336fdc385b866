// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LISTENSOCKET_H
#define ZENTIRO_LISTENSOCKET_H

#include <httplib.h>

#include <string>

// The exporter's listening socket, one file per platform. Made here rather
// than by the HTTP library: its default options let another program listen
// on the same port beside us, and its bind keeps no reason for a failure.
namespace ListenSocket {

enum class Failure { None, InUse, NotLocal, Permission, Other };

// A TCP socket bound to host (a dotted IPv4 address) and port, listening,
// that no other socket may share. INVALID_SOCKET when the system refuses,
// with its error number in *systemError.
socket_t open(const std::string &host, int port, int backlog, int *systemError);
// What an error number of socket(), bind() or listen() means to the user.
Failure failureOf(int systemError);

} // namespace ListenSocket

#endif // ZENTIRO_LISTENSOCKET_H
