// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STAMPEDSOCKET_LINUX_H
#define ZENTIRO_STAMPEDSOCKET_LINUX_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <sys/socket.h>
#include <sys/types.h>

#include "probe/icmp/wallstamp.h"
#include "probe/icmp/wire.h"

namespace icmp {

// One report taken from a socket's error queue: the start of what it quotes,
// and the control messages that say what it is.
struct QueuedReport
{
    unsigned char quoted[64];
    alignas(cmsghdr) unsigned char control[256];
    msghdr message {};
    std::size_t length = 0;
};

// What the Linux ICMP sockets of both families share: a request sent with
// both clocks read just before it, the kernel's stamps of its leaving and of
// each arrival, waits that interrupt() ends, and the error of the last
// failure. Owns the descriptor.
class StampedSocket
{
public:
    enum class Input { Ready, Expired, Broken };

    explicit StampedSocket(int fd);
    ~StampedSocket();
    StampedSocket(const StampedSocket &) = delete;
    StampedSocket &operator=(const StampedSocket &) = delete;

    // False, with error set, when the request could not be sent.
    bool send(const void *data, std::size_t size, const sockaddr *to, socklen_t toLength);
    // Ends a wait in another thread, and every later one.
    void interrupt();
    bool isInterrupted() const { return interrupted; }
    // Waits for input or a report until deadline; Broken, with error set,
    // when waiting failed.
    Input awaitInput(std::int64_t deadline, short *events);
    // One datagram without waiting, noting when it arrived; -1 with errno.
    ssize_t receive(void *buffer, std::size_t size, void *from, socklen_t fromLength,
                    std::int64_t *arrival);
    // One report from the error queue; false when there is none. The stamp
    // of the request leaving is noted as its departure.
    bool takeReport(QueuedReport *report);
    // Reads all that waits and drops it; false, with error set, when the
    // socket is shut or broken.
    bool discardInput();
    // False, with error set from errno, for a negative result.
    bool check(long result);
    // A message's stamp on the monotonic clock, read now; 0 without one, or
    // when the wall clock was stepped since the request was sent.
    std::int64_t stampOnCounter(msghdr &message) const;

    // The start of the request last sent, and its whole size.
    const unsigned char *sentRequest() const { return sentHeader; }
    bool sentWholeHeader() const { return sentLength == icmpHeaderSize; }
    std::size_t sentRequestSize() const { return sentSize; }

    const int fd;
    int error = 0;
    // When the request left, on the monotonic clock; 0 until its stamp is read.
    std::int64_t departed = 0;

private:
    ClockReading sentClocks;
    unsigned char sentHeader[icmpHeaderSize] = {};
    std::size_t sentLength = 0;
    std::size_t sentSize = 0;
    std::atomic<bool> interrupted { false };
};

// The extended error of a report of either family, with at least atLeast
// bytes; nullptr without one.
const cmsghdr *extendedErrorOf(msghdr &message, std::size_t atLeast);

} // namespace icmp

#endif // ZENTIRO_STAMPEDSOCKET_LINUX_H
