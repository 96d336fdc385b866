// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_BOUNDEDCONNECTION_H
#define ZENTIRO_BOUNDEDCONNECTION_H

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>

// One accepted connection as the HTTP library reads and writes it, with
// limits the library itself lacks: the whole request must arrive by one
// deadline and within a byte budget, and the answer must be taken by a later
// one. A client that trickles bytes or sends an endless line is cut off.
class BoundedConnection : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;

    BoundedConnection(socket_t socket, Clock::time_point readDeadline,
                      Clock::time_point writeDeadline, std::size_t readBudget);

    // True once the client sent more than the budget before the deadline.
    bool overBudget() const { return budgetSpent; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    // The handlers do not ask who is calling.
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return handle; }

private:
    static int millisecondsUntil(Clock::time_point deadline);
    bool fill();

    static constexpr std::size_t bufferSize = 4096;

    socket_t handle;
    Clock::time_point readDeadline;
    Clock::time_point writeDeadline;
    std::size_t budgetLeft;
    bool budgetSpent = false;
    bool peerEnded = false;
    std::array<char, bufferSize> buffer{};
    std::size_t bufferStart = 0;
    std::size_t bufferEnd = 0;
};

#endif // ZENTIRO_BOUNDEDCONNECTION_H
