// SPDX-License-Identifier: MIT
// ICMPv6 sockets on Linux. Raw ICMPv6 sockets always have the kernel compute
// the checksum on sending and check it on receiving (RFC 3542 3.1: IPV6_CHECKSUM
// cannot be changed for them); so does the datagram socket.
#include "probe/icmp/icmp6socket_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <poll.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "probe/icmp/icmpreply6.h"
#include "probe/icmp/kernelstamps_linux.h"
#include "probe/icmp/monotonicclock_linux.h"

namespace icmp {
namespace {

sockaddr_in6 socketAddress(const Ipv6Address &address)
{
    sockaddr_in6 result {};
    result.sin6_family = AF_INET6;
    std::memcpy(&result.sin6_addr, address.bytes, ipv6AddressSize);
    result.sin6_scope_id = address.scope;
    return result;
}

bool sameAddress(const sockaddr_in6 &socketAddress, const Ipv6Address &address)
{
    return socketAddress.sin6_family == AF_INET6
        && std::memcmp(&socketAddress.sin6_addr, address.bytes, ipv6AddressSize) == 0;
}

// The extended error of a report on the error queue, nullptr without one.
const cmsghdr *extendedErrorOf(msghdr &message, std::size_t atLeast)
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        const bool error6 = entry->cmsg_level == SOL_IPV6 && entry->cmsg_type == IPV6_RECVERR;
        const bool error4 = entry->cmsg_level == SOL_IP && entry->cmsg_type == IP_RECVERR;
        if ((error6 || error4) && entry->cmsg_len >= CMSG_LEN(atLeast))
            return entry;
    }
    return nullptr;
}

} // namespace

Icmp6Socket::Icmp6Socket(int fd, Kind kind) : fd(fd), kind(kind)
{
    // As for IPv4: the kernel's own notes of departure and arrival.
    const int flags = int(timestampFlags);
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
}

Icmp6Socket::~Icmp6Socket()
{
    ::close(fd);
}

bool Icmp6Socket::restrictTo(const Ipv6Address &destination, std::uint16_t)
{
    peer = destination;
    const int on = 1;
    if (!check(::setsockopt(fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on)))
        return false;
    if (kind == Kind::Datagram)
        return true;
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(Echo6ReplyType, &filter);
    ICMP6_FILTER_SETPASS(Destination6UnreachableType, &filter);
    if (!check(::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter)))
        return false;
    const sockaddr_in6 address = socketAddress(destination);
    if (!check(retryOnEintr([&] {
            return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        })))
        return false;
    // Until connected it saw every ICMPv6 message of the host.
    return discardQueued();
}

bool Icmp6Socket::send(const void *data, std::size_t size, const Ipv6Address &destination)
{
    const sockaddr_in6 address = socketAddress(destination);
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
    readQueuedError();
    return true;
}

std::int64_t Icmp6Socket::departure()
{
    while (departed == 0 && readQueuedError() != Queued::Nothing) {
    }
    return departed;
}

void Icmp6Socket::interrupt()
{
    interrupted = true;
    ::shutdown(fd, SHUT_RDWR);
}

Socket6::Received Icmp6Socket::receive(void *buffer, std::size_t size, int milliseconds)
{
    const std::int64_t deadline = monotonicNs() + milliseconds * nanosecondsPerMillisecond;
    for (;;) {
        if (interrupted)
            return fail(ESHUTDOWN);
        if (unreachableLength > 0)
            return takeUnreachable(buffer, size);
        short events = 0;
        const int input = awaitInput(deadline, &events);
        if (input == 0)
            return Received::timedOut();
        if (input < 0)
            return Received();
        if ((events & POLLERR) && readQueuedError() != Queued::Nothing)
            continue;
        Received received;
        switch (readOne(buffer, size, &received)) {
        case Read::Message:
            return received;
        case Read::Failed:
            return Received();
        case Read::Again:
            break;
        }
    }
}

bool Icmp6Socket::check(long result)
{
    if (result < 0) {
        error = errno;
        return false;
    }
    return true;
}

Socket6::Received Icmp6Socket::fail(int number)
{
    error = number;
    return Received();
}

int Icmp6Socket::awaitInput(std::int64_t deadline, short *events)
{
    const std::int64_t remainingNs = deadline - monotonicNs();
    if (remainingNs <= 0)
        return 0;
    pollfd entry { fd, POLLIN, 0 };
    const int timeoutMs =
        int((remainingNs + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond);
    const int result = retryOnEintr([&] { return ::poll(&entry, 1, timeoutMs); });
    if (result < 0) {
        error = errno;
        return -1;
    }
    *events = entry.revents;
    return result == 0 ? 0 : 1;
}

Icmp6Socket::Read Icmp6Socket::readOne(void *buffer, std::size_t size, Received *received)
{
    sockaddr_in6 from {};
    iovec part { buffer, size };
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(scm_timestamping))];
    msghdr message {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = retryOnEintr([&] { return ::recvmsg(fd, &message, MSG_DONTWAIT); });
    if (length == 0) {
        error = ESHUTDOWN;
        return Read::Failed;
    }
    if (length < 0) {
        if (isIcmpError(errno) || errno == EAGAIN || errno == EWOULDBLOCK)
            return Read::Again;
        error = errno;
        return Read::Failed;
    }
    auto *bytes = static_cast<unsigned char *>(buffer);
    if (!sameAddress(from, peer) || isForeignReply(bytes, std::size_t(length)))
        return Read::Again;
    // The datagram socket's replies carry its own identifier: the worker gets its own back.
    if (kind == Kind::Datagram && sentLength == icmpHeaderSize && std::size_t(length) >= icmpHeaderSize)
        std::memcpy(bytes + icmpIdentifierOffset, sentHeader + icmpIdentifierOffset, 2);
    received->status = Socket::Received::Status::Datagram;
    received->length = std::size_t(length);
    std::memcpy(received->source.bytes, &from.sin6_addr, ipv6AddressSize);
    received->source.scope = from.sin6_scope_id;
    received->arrival = stampOnCounter(message);
    return Read::Message;
}

bool Icmp6Socket::isForeignReply(const unsigned char *message, std::size_t length) const
{
    return kind == Kind::Raw && sentLength == icmpHeaderSize && length >= icmpHeaderSize
        && message[icmpTypeOffset] == Echo6ReplyType
        && std::memcmp(message + icmpIdentifierOffset, sentHeader + icmpIdentifierOffset, 2) != 0;
}

bool Icmp6Socket::isOwnRequest(const unsigned char *quoted, std::size_t length) const
{
    // The datagram socket wrote an identifier of its own; the kernel hands
    // it only the errors that quote it.
    const std::size_t compared = kind == Kind::Datagram ? icmpSequenceOffset : icmpIdentifierOffset;
    return sentLength == icmpHeaderSize && length >= icmpHeaderSize
        && quoted[icmpTypeOffset] == Echo6RequestType
        && std::memcmp(quoted + compared, sentHeader + compared, icmpHeaderSize - compared) == 0;
}

Icmp6Socket::Queued Icmp6Socket::readQueuedError()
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
    if (code != noUnreachable && isOwnRequest(quoted, std::size_t(length))) {
        unreachableLength = writeUnreachable6(unreachable, sizeof unreachable,
                                              static_cast<unsigned char>(code), sentHeader,
                                              sentSize, localAddress(), peer);
        return Queued::Unreachable;
    }
    if (isSendReport(message))
        departed = stampOnCounter(message);
    return Queued::Other;
}

unsigned Icmp6Socket::unreachableCodeOf(msghdr &message) const
{
    const cmsghdr *entry =
        extendedErrorOf(message, sizeof(sock_extended_err) + sizeof(sockaddr_in6));
    if (!entry)
        return noUnreachable;
    sock_extended_err report;
    sockaddr_in6 offender;
    std::memcpy(&report, CMSG_DATA(entry), sizeof report);
    std::memcpy(&offender, CMSG_DATA(entry) + sizeof report, sizeof offender);
    if (report.ee_origin == SO_EE_ORIGIN_ICMP6 && report.ee_type == Destination6UnreachableType
        && sameAddress(offender, peer))
        return report.ee_code;
    return noUnreachable;
}

bool Icmp6Socket::isSendReport(msghdr &message)
{
    const cmsghdr *entry = extendedErrorOf(message, sizeof(sock_extended_err));
    if (!entry)
        return false;
    sock_extended_err report;
    std::memcpy(&report, CMSG_DATA(entry), sizeof report);
    return report.ee_origin == SO_EE_ORIGIN_TIMESTAMPING && report.ee_info == SCM_TSTAMP_SND;
}

std::int64_t Icmp6Socket::stampOnCounter(msghdr &message) const
{
    const std::int64_t wall = wallStampOf(message);
    return wall == 0 ? 0 : monotonicStamp(wall, sentClocks, clocksNow());
}

bool Icmp6Socket::discardQueued()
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

Ipv6Address Icmp6Socket::localAddress() const
{
    Ipv6Address local;
    sockaddr_in6 name {};
    socklen_t nameLength = sizeof name;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&name), &nameLength) == 0
        && name.sin6_family == AF_INET6)
        std::memcpy(local.bytes, &name.sin6_addr, ipv6AddressSize);
    return local;
}

Socket6::Received Icmp6Socket::takeUnreachable(void *buffer, std::size_t size)
{
    Received received;
    received.status = Socket::Received::Status::Datagram;
    received.length = std::min(size, unreachableLength);
    received.source = peer;
    std::memcpy(buffer, unreachable, received.length);
    unreachableLength = 0;
    return received;
}

} // namespace icmp
