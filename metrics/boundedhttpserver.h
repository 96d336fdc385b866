// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_BOUNDEDHTTPSERVER_H
#define ZENTIRO_BOUNDEDHTTPSERVER_H

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>

// The HTTP library's server with every connection bounded: a fixed number of
// threads, a short queue, one request per connection read within a deadline
// and a byte budget (the library version Debian ships reads a line of any
// length), and connections in progress cut short when the server stops.
class BoundedHttpServer : public httplib::Server
{
public:
    struct Limits
    {
        std::chrono::milliseconds readTimeout;
        std::chrono::milliseconds writeTimeout;
        std::size_t requestBytes;
        std::size_t threads;
        std::size_t waitingConnections;
    };

    explicit BoundedHttpServer(const Limits &limits);

    // Serves on a socket already bound and listening; listen_after_bind()
    // then runs the loop and stop() closes it.
    void adopt(socket_t listening);

    // Closes connections in progress and turns away new ones, so that stop()
    // and the serving thread end without waiting for slow clients.
    void interruptConnections();

private:
    // The library calls this for each accepted connection and closes nothing itself.
    bool process_and_close_socket(socket_t socket) override;
    bool admit(socket_t socket);
    void release(socket_t socket);
    static void turnAway(socket_t socket, const char *status);

    const Limits limits;
    std::mutex mutex;
    std::set<socket_t> active;
    bool interrupted = false;
};

#endif // ZENTIRO_BOUNDEDHTTPSERVER_H
