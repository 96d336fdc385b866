// SPDX-License-Identifier: MIT
#include "metrics/boundedhttpserver.h"

#include "metrics/boundedconnection.h"
#include "metrics/connectionio.h"
#include "metrics/connectionqueue.h"

#include <cstring>

namespace {
const char *const busyResponse = "HTTP/1.1 503 Service Unavailable\r\n"
                                 "Content-Length: 0\r\nConnection: close\r\n\r\n";
const char *const tooLargeResponse = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                     "Content-Length: 0\r\nConnection: close\r\n\r\n";
} // namespace

BoundedHttpServer::BoundedHttpServer(const Limits &limits) : limits(limits)
{
    const auto seconds = [](std::chrono::milliseconds duration) {
        return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    };
    // Our own connection reads and writes by the deadlines; these cover
    // whatever the library still does by its own settings.
    set_read_timeout(seconds(limits.readTimeout));
    set_write_timeout(seconds(limits.writeTimeout));
    set_keep_alive_max_count(1);
    set_keep_alive_timeout(1);
    set_payload_max_length(limits.requestBytes);
    new_task_queue = [limits] { return new ConnectionQueue(limits.threads, limits.waitingConnections); };
}

void BoundedHttpServer::adopt(socket_t listening)
{
    svr_sock_ = listening;
}

void BoundedHttpServer::interruptConnections()
{
    std::lock_guard<std::mutex> lock(mutex);
    interrupted = true;
    for (socket_t socket : active)
        ConnectionIo::interrupt(socket);
}

bool BoundedHttpServer::admit(socket_t socket)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (interrupted)
        return false;
    active.insert(socket);
    return true;
}

// Closed under the lock, so that interruptConnections() never reaches a
// number the system has already given to another file.
void BoundedHttpServer::release(socket_t socket)
{
    std::lock_guard<std::mutex> lock(mutex);
    active.erase(socket);
    ConnectionIo::close(socket);
}

// A short fixed answer that fits the empty send buffer of a new connection.
void BoundedHttpServer::turnAway(socket_t socket, const char *status)
{
    if (ConnectionIo::waitFor(socket, true, 0) == ConnectionIo::Wait::Ready)
        ConnectionIo::sendSome(socket, status, std::strlen(status));
    ConnectionIo::interrupt(socket);
}

bool BoundedHttpServer::process_and_close_socket(socket_t socket)
{
    if (ConnectionQueue::turningAway() || !admit(socket)) {
        turnAway(socket, busyResponse);
        ConnectionIo::close(socket);
        return false;
    }
    const auto start = BoundedConnection::Clock::now();
    BoundedConnection connection(socket, start + limits.readTimeout,
                                 start + limits.readTimeout + limits.writeTimeout, limits.requestBytes);
    bool closed = true;
    const bool answered = process_request(connection, true, closed, nullptr);
    if (connection.overBudget() && !answered)
        turnAway(socket, tooLargeResponse);
    else
        ConnectionIo::interrupt(socket);
    release(socket);
    return answered;
}
