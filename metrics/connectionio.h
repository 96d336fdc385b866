// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CONNECTIONIO_H
#define ZENTIRO_CONNECTIONIO_H

#include <httplib.h>

#include <cstddef>

// The few socket calls the exporter's connections make, one file per platform.
namespace ConnectionIo {

enum class Wait { Ready, TimedOut, Failed };

// Waits until the socket can be read (or written) or timeoutMs has passed.
Wait waitFor(socket_t socket, bool forWriting, int timeoutMs);
// What one recv or send returned: bytes moved, 0 at the peer's end, -1 on error.
long receive(socket_t socket, char *data, std::size_t size);
long sendSome(socket_t socket, const char *data, std::size_t size);
// Wakes whoever waits on the socket, without closing it.
void interrupt(socket_t socket);
void close(socket_t socket);

} // namespace ConnectionIo

#endif // ZENTIRO_CONNECTIONIO_H
