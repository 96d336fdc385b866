// SPDX-License-Identifier: MIT
#include "metrics/boundedconnection.h"

#include "metrics/connectionio.h"

#include <algorithm>
#include <cstring>

// Feeds the HTTP library from one socket under two deadlines and a byte budget. read() hands out
// what the buffer holds and calls fill() only once that is used up; write() loops until everything
// is sent or a wait or send fails. The deadlines are fixed points in time, so each wait gets only
// the time still left instead of a fresh timeout.
BoundedConnection::BoundedConnection(socket_t socket, Clock::time_point readDeadline,
                                     Clock::time_point writeDeadline, std::size_t readBudget)
    : handle(socket), readDeadline(readDeadline), writeDeadline(writeDeadline), budgetLeft(readBudget)
{
}

int BoundedConnection::millisecondsUntil(Clock::time_point deadline)
{
    // A deadline already past gives 0, which turns the wait into a mere check; a negative timeout
    // would let poll() wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

bool BoundedConnection::is_readable() const
{
    return bufferStart < bufferEnd
           || ConnectionIo::waitFor(handle, false, millisecondsUntil(readDeadline))
                  == ConnectionIo::Wait::Ready;
}

bool BoundedConnection::is_writable() const
{
    return ConnectionIo::waitFor(handle, true, millisecondsUntil(writeDeadline))
           == ConnectionIo::Wait::Ready;
}

// Takes what the client sent so far into the buffer, within the budget.
bool BoundedConnection::fill()
{
    // The flag is set when more is asked for after the budget is used up: with 8192 bytes and a
    // 4096-byte buffer, two full fills leave 0 and the third sets it.
    if (budgetLeft == 0) {
        budgetSpent = true;
        return false;
    }
    if (ConnectionIo::waitFor(handle, false, millisecondsUntil(readDeadline)) != ConnectionIo::Wait::Ready)
        return false;
    const long received = ConnectionIo::receive(handle, buffer.data(), std::min(buffer.size(), budgetLeft));
    if (received <= 0) {
        peerEnded = received == 0;
        return false;
    }
    budgetLeft -= static_cast<std::size_t>(received);
    bufferStart = 0;
    bufferEnd = static_cast<std::size_t>(received);
    return true;
}

ssize_t BoundedConnection::read(char *ptr, size_t size)
{
    // Buffered bytes go out first, even after a deadline. With none left, 0 tells the library the
    // peer ended, and -1 covers a timeout, an error or a spent budget.
    if (bufferStart == bufferEnd && !fill())
        return peerEnded ? 0 : -1;
    const std::size_t count = std::min(size, bufferEnd - bufferStart);
    std::memcpy(ptr, buffer.data() + bufferStart, count);
    bufferStart += count;
    return static_cast<ssize_t>(count);
}

ssize_t BoundedConnection::write(const char *ptr, size_t size)
{
    std::size_t sent = 0;
    while (sent < size) {
        if (!is_writable())
            return -1;
        const long result = ConnectionIo::sendSome(handle, ptr + sent, size - sent);
        if (result <= 0)
            return -1;
        sent += static_cast<std::size_t>(result);
    }
    return static_cast<ssize_t>(sent);
}

void BoundedConnection::get_remote_ip_and_port(std::string &ip, int &port) const
{
    ip.clear();
    port = 0;
}

void BoundedConnection::get_local_ip_and_port(std::string &ip, int &port) const
{
    ip.clear();
    port = 0;
}
