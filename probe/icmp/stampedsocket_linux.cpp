// SPDX-License-Identifier: MIT
#include "probe/icmp/stampedsocket_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "probe/icmp/kernelstamps_linux.h"
#include "probe/icmp/monotonicclock_linux.h"

namespace icmp {

// Sends a request and times it by the kernel's stamps instead of this thread's own clock reads.
// send() must come first: it stores the clock pair that later helps turn wall-clock stamps into
// monotonic ones, and clears the departure that takeReport() fills in from the error queue.
// awaitInput() does the waiting; receive() and takeReport() return at once. The descriptor stays
// open until destruction, since interrupt() only shuts it down.
StampedSocket::StampedSocket(int fd) : fd(fd)
{
    // The kernel's own note of when each request left and each datagram
    // arrived; the latency is then lengthened neither by the time this
    // thread takes to send nor by the time it takes to wake up.
    const int flags = int(timestampFlags);
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
}

StampedSocket::~StampedSocket()
{
    ::close(fd);
}

bool StampedSocket::send(const void *data, std::size_t size, const sockaddr *to, socklen_t toLength)
{
    // Before the request leaves: both of its stamps come after this.
    sentClocks = clocksNow();
    const ssize_t result = retryOnEintr([&] { return ::sendto(fd, data, size, 0, to, toLength); });
    if (!check(result < 0 ? -1 : 0))
        return false;
    sentSize = size;
    // A request shorter than the header leaves sentWholeHeader() false, which tells callers that
    // the stored bytes are not a full header to compare with.
    sentLength = std::min(size, sizeof sentHeader);
    std::memcpy(sentHeader, data, sentLength);
    departed = 0;
    return true;
}

void StampedSocket::interrupt()
{
    // Set before the shutdown, so that a thread it wakes already finds isInterrupted() true.
    interrupted = true;
    // Wakes a poll() on the socket in another thread.
    ::shutdown(fd, SHUT_RDWR);
}

StampedSocket::Input StampedSocket::awaitInput(std::int64_t deadline, short *events)
{
    const std::int64_t remainingNs = deadline - monotonicNs();
    if (remainingNs <= 0)
        return Input::Expired;
    // POLLERR is reported without being asked for, so a report in the error queue ends the wait
    // too.
    pollfd entry { fd, POLLIN, 0 };
    // Rounded up: with 1 ns left this waits 1 ms, where rounding down would give 0 and make a
    // caller's loop spin until the deadline.
    const int timeoutMs =
        int((remainingNs + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond);
    const int result = retryOnEintr([&] { return ::poll(&entry, 1, timeoutMs); });
    if (result < 0) {
        error = errno;
        return Input::Broken;
    }
    *events = entry.revents;
    return result == 0 ? Input::Expired : Input::Ready;
}

ssize_t StampedSocket::receive(void *buffer, std::size_t size, void *from, socklen_t fromLength,
                               std::int64_t *arrival)
{
    iovec part { buffer, size };
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(scm_timestamping))];
    msghdr message {};
    message.msg_name = from;
    message.msg_namelen = fromLength;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = retryOnEintr([&] { return ::recvmsg(fd, &message, MSG_DONTWAIT); });
    if (length >= 0)
        *arrival = stampOnCounter(message);
    return length;
}

bool StampedSocket::takeReport(QueuedReport *report)
{
    iovec part { report->quoted, sizeof report->quoted };
    report->message = msghdr {};
    report->message.msg_iov = &part;
    report->message.msg_iovlen = 1;
    report->message.msg_control = report->control;
    report->message.msg_controllen = sizeof report->control;
    const ssize_t length =
        retryOnEintr([&] { return ::recvmsg(fd, &report->message, MSG_ERRQUEUE | MSG_DONTWAIT); });
    // part ends with this call while the report lives on, so the pointer to it is taken out;
    // msg_control still points into this same report.
    report->message.msg_iov = nullptr;
    report->message.msg_iovlen = 0;
    // Length 0 still counts: a departure stamp comes without the datagram.
    if (length < 0)
        return false;
    report->length = std::size_t(length);
    const cmsghdr *entry = extendedErrorOf(report->message, sizeof(sock_extended_err));
    if (entry) {
        sock_extended_err extended;
        std::memcpy(&extended, CMSG_DATA(entry), sizeof extended);
        if (extended.ee_origin == SO_EE_ORIGIN_TIMESTAMPING && extended.ee_info == SCM_TSTAMP_SND)
            departed = stampOnCounter(report->message);
    }
    return true;
}

bool StampedSocket::discardInput()
{
    char discard[64];
    for (;;) {
        const ssize_t length =
            retryOnEintr([&] { return ::recv(fd, discard, sizeof discard, MSG_DONTWAIT); });
        if (length == 0) {
            error = ESHUTDOWN;
            return false;
        }
        // recv() hands out a pending ICMP error once and clears it, so the loop goes on to what is
        // queued behind it.
        if (length > 0 || isIcmpError(errno))
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        return check(-1);
    }
}

bool StampedSocket::check(long result)
{
    if (result < 0) {
        error = errno;
        return false;
    }
    return true;
}

std::int64_t StampedSocket::stampOnCounter(msghdr &message) const
{
    const std::int64_t wall = wallStampOf(message);
    return wall == 0 ? 0 : monotonicStamp(wall, sentClocks, clocksNow());
}

const cmsghdr *extendedErrorOf(msghdr &message, std::size_t atLeast)
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        const bool error6 = entry->cmsg_level == SOL_IPV6 && entry->cmsg_type == IPV6_RECVERR;
        const bool error4 = entry->cmsg_level == SOL_IP && entry->cmsg_type == IP_RECVERR;
        // cmsg_len counts the header as well, hence CMSG_LEN; the entry returned lies in the
        // message's control buffer and is valid only as long as that.
        if ((error6 || error4) && entry->cmsg_len >= CMSG_LEN(atLeast))
            return entry;
    }
    return nullptr;
}

} // namespace icmp
