// SPDX-License-Identifier: MIT
// The socket both kinds of Linux ICMP socket build on: the kernel's time
// stamps, and the error queue read back into the datagrams a raw socket
// would have shown.
#include "probe/icmp/icmpsocket_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/errqueue.h>
#include <poll.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "probe/icmp/echodatagram.h"
#include "probe/icmp/kernelstamps_linux.h"
#include "probe/icmp/monotonicclock_linux.h"

namespace icmp {
namespace {

sockaddr_in socketAddress(std::uint32_t address)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    return result;
}

Socket::Received failure()
{
    return {};
}

} // namespace

IcmpSocket::IcmpSocket(int fd) : fd(fd)
{
    // The kernel's own note of when each request left and each datagram
    // arrived; the latency is then lengthened neither by the time this
    // thread takes to send nor by the time it takes to wake up.
    const int flags = int(timestampFlags);
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
}

IcmpSocket::~IcmpSocket()
{
    ::close(fd);
}

bool IcmpSocket::send(const void *data, std::size_t size, std::uint32_t destination)
{
    const sockaddr_in address = socketAddress(destination);
    // Before the request leaves: both of its stamps come after this.
    sentClocks = clocksNow();
    const ssize_t result = retryOnEintr([&] {
        return ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr *>(&address),
                        sizeof address);
    });
    if (!check(result < 0 ? -1 : 0))
        return false;
    sentSize = size;
    sentLength = std::min(size, sizeof sentHeader);
    std::memcpy(sentHeader, data, sentLength);
    departed = 0;
    // On loopback, as on most interfaces, the stamp is queued by now:
    // taken here, it does not wake the first wait for the reply.
    readQueuedError();
    return true;
}

std::int64_t IcmpSocket::departure()
{
    // On the error queue since the request left, unless receiving has
    // taken it already.
    while (departed == 0 && readQueuedError() != Queued::Nothing) {
    }
    return departed;
}

void IcmpSocket::interrupt()
{
    interrupted = true;
    // Wakes a poll() on the socket in another thread.
    ::shutdown(fd, SHUT_RDWR);
}

Socket::Received IcmpSocket::receive(void *buffer, std::size_t size, int milliseconds)
{
    const std::int64_t deadline = monotonicNs() + milliseconds * nanosecondsPerMillisecond;
    for (;;) {
        if (interrupted)
            return fail(ESHUTDOWN);
        if (unreachableLength > 0)
            return takeUnreachable(buffer, size);
        short events = 0;
        switch (awaitInput(deadline, &events)) {
        case Input::Ready:
            break;
        case Input::Expired:
            return Received::timedOut();
        case Input::Broken:
            return failure();
        }
        // A time stamp or an ICMP error: one report at a time.
        if ((events & POLLERR) && readQueuedError() != Queued::Nothing)
            continue;
        Received received;
        switch (readOne(buffer, size, &received)) {
        case Read::Datagram:
            return received;
        case Read::Failed:
            return failure();
        case Read::Again:
            break;
        }
    }
}

ssize_t IcmpSocket::receiveInto(void *buffer, std::size_t size, sockaddr_in *from,
                                std::int64_t *arrival)
{
    iovec part { buffer, size };
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(scm_timestamping))];
    msghdr message {};
    message.msg_name = from;
    message.msg_namelen = sizeof *from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = retryOnEintr([&] { return ::recvmsg(fd, &message, MSG_DONTWAIT); });
    if (length >= 0)
        *arrival = stampOnCounter(message);
    return length;
}

bool IcmpSocket::check(long result)
{
    if (result < 0) {
        error = errno;
        return false;
    }
    return true;
}

bool IcmpSocket::expectFrom(std::uint32_t destination)
{
    const int on = 1;
    if (!check(::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on)))
        return false;
    peer = destination;
    return true;
}

bool IcmpSocket::connectTo(std::uint32_t destination)
{
    if (!expectFrom(destination))
        return false;
    const sockaddr_in address = socketAddress(destination);
    if (!check(retryOnEintr([&] {
            return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        })))
        return false;
    return true;
}

bool IcmpSocket::discardQueued()
{
    while (readQueuedError() != Queued::Nothing)
        unreachableLength = 0;
    char discard[64];
    for (;;) {
        const ssize_t length =
            retryOnEintr([&] { return ::recv(fd, discard, sizeof discard, MSG_DONTWAIT); });
        if (length == 0) {
            error = ESHUTDOWN;
            return false;
        }
        if (length > 0 || isIcmpError(errno))
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        return check(-1);
    }
}

std::uint32_t IcmpSocket::localAddress()
{
    if (!localKnown) {
        localKnown = true;
        sockaddr_in name {};
        socklen_t nameLength = sizeof name;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&name), &nameLength) == 0
            && name.sin_family == AF_INET)
            local = name.sin_addr.s_addr;
    }
    return local;
}

Socket::Received IcmpSocket::fail(int number)
{
    error = number;
    return failure();
}

bool IcmpSocket::isFromPeer(const sockaddr_in &from) const
{
    return from.sin_family == AF_INET && (peer == 0 || from.sin_addr.s_addr == peer);
}

IcmpSocket::Input IcmpSocket::awaitInput(std::int64_t deadline, short *events)
{
    const std::int64_t remainingNs = deadline - monotonicNs();
    if (remainingNs <= 0)
        return Input::Expired;
    pollfd entry { fd, POLLIN, 0 };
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

IcmpSocket::Read IcmpSocket::readOne(void *buffer, std::size_t size, Received *received)
{
    sockaddr_in from {};
    const long length = readDatagram(buffer, size, &from, &received->arrival);
    if (length > 0) {
        if (!isFromPeer(from))
            return Read::Again;
        received->status = Received::Status::Datagram;
        received->length = std::size_t(length);
        received->source = from.sin_addr.s_addr;
        return Read::Datagram;
    }
    // Nothing but a shut-down socket reads an empty datagram.
    if (length == 0) {
        error = ESHUTDOWN;
        return Read::Failed;
    }
    if (isIcmpError(errno) || errno == EAGAIN || errno == EWOULDBLOCK)
        return Read::Again;
    error = errno;
    return Read::Failed;
}

IcmpSocket::Queued IcmpSocket::readQueuedError()
{
    unsigned char quoted[64];
    iovec part { quoted, sizeof quoted };
    alignas(cmsghdr) unsigned char control[256];
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length =
        retryOnEintr([&] { return ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT); });
    if (length < 0)
        return Queued::Nothing;
    const unsigned code = unreachableCodeOf(message);
    if (code != noUnreachable && std::size_t(length) >= icmpHeaderSize && isOwnRequest(quoted)) {
        buildUnreachable(code);
        return Queued::Unreachable;
    }
    if (isSendReport(message))
        departed = stampOnCounter(message);
    return Queued::Other;
}

std::int64_t IcmpSocket::stampOnCounter(msghdr &message) const
{
    const std::int64_t wall = wallStampOf(message);
    return wall == 0 ? 0 : monotonicStamp(wall, sentClocks, clocksNow());
}

bool IcmpSocket::isSendReport(msghdr &message)
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level != SOL_IP || entry->cmsg_type != IP_RECVERR
            || entry->cmsg_len < CMSG_LEN(sizeof(sock_extended_err)))
            continue;
        sock_extended_err report;
        std::memcpy(&report, CMSG_DATA(entry), sizeof report);
        return report.ee_origin == SO_EE_ORIGIN_TIMESTAMPING && report.ee_info == SCM_TSTAMP_SND;
    }
    return false;
}

unsigned IcmpSocket::unreachableCodeOf(msghdr &message) const
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level != SOL_IP || entry->cmsg_type != IP_RECVERR
            || entry->cmsg_len < CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in)))
            continue;
        sock_extended_err report;
        sockaddr_in offender;
        std::memcpy(&report, CMSG_DATA(entry), sizeof report);
        std::memcpy(&offender, CMSG_DATA(entry) + sizeof report, sizeof offender);
        if (report.ee_origin == SO_EE_ORIGIN_ICMP
            && report.ee_type == DestinationUnreachableType && offender.sin_family == AF_INET
            && peer != 0 && offender.sin_addr.s_addr == peer)
            return report.ee_code;
    }
    return noUnreachable;
}

void IcmpSocket::buildUnreachable(unsigned code)
{
    unreachableLength = writeUnreachableDatagram(unreachable, sizeof unreachable,
                                                 static_cast<unsigned char>(code), sentHeader,
                                                 sentSize, peer, localAddress(), peer);
}

Socket::Received IcmpSocket::takeUnreachable(void *buffer, std::size_t size)
{
    Received received;
    received.status = Received::Status::Datagram;
    received.length = std::min(size, unreachableLength);
    received.source = peer;
    std::memcpy(buffer, unreachable, received.length);
    unreachableLength = 0;
    return received;
}

} // namespace icmp
