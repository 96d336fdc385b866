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
    // A link-local address means nothing without the interface it belongs to.
    result.sin6_scope_id = address.scope;
    return result;
}

// Compares the address bytes alone; a different scope or port does not make it another address.
bool sameAddress(const sockaddr_in6 &socketAddress, const Ipv6Address &address)
{
    return socketAddress.sin6_family == AF_INET6
        && std::memcmp(&socketAddress.sin6_addr, address.bytes, ipv6AddressSize) == 0;
}

} // namespace

Icmp6Socket::Icmp6Socket(int fd, Kind kind) : io(fd), fd(fd), kind(kind)
{
}

Icmp6Socket::~Icmp6Socket() = default;

// Raw and datagram sockets both get their ICMP errors through the error queue. Only the raw one
// also needs a filter, a connection and a purge, since it would otherwise be handed the whole
// host's ICMPv6 traffic.
bool Icmp6Socket::restrictTo(const Ipv6Address &destination, std::uint16_t)
{
    // Set first: the purge below already compares the senders of queued errors with it, as
    // receive() does later for messages.
    peer = destination;
    const int on = 1;
    if (!io.check(::setsockopt(fd, SOL_IPV6, IPV6_RECVERR, &on, sizeof on)))
        return false;
    if (kind == Kind::Datagram)
        return true;
    // Filters in the kernel, so that neighbour discovery and other ICMPv6 traffic neither wakes
    // the worker nor fills the socket's buffer.
    icmp6_filter filter;
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(Echo6ReplyType, &filter);
    ICMP6_FILTER_SETPASS(Destination6UnreachableType, &filter);
    if (!io.check(::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter)))
        return false;
    const sockaddr_in6 address = socketAddress(destination);
    if (!io.check(retryOnEintr([&] {
            return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        })))
        return false;
    // Until connected it saw every ICMPv6 message of the host.
    return discardQueued();
}

bool Icmp6Socket::send(const void *data, std::size_t size, const Ipv6Address &destination)
{
    const sockaddr_in6 address = socketAddress(destination);
    if (!io.send(data, size, reinterpret_cast<const sockaddr *>(&address), sizeof address))
        return false;
    // Takes one report if there is one already. An unreachable found here is kept for the next
    // receive().
    readQueuedError();
    return true;
}

// Reads the error queue until the departure time turns up or the queue is empty; then the result
// is 0. Unreachables met on the way are stored for receive(), not lost.
std::int64_t Icmp6Socket::departure()
{
    while (io.departed == 0 && readQueuedError() != Queued::Nothing) {
    }
    return io.departed;
}

void Icmp6Socket::interrupt()
{
    io.interrupt();
}

// Waits for one message that belongs to this socket's probe. Each turn looks for an interruption
// first, then for a stored unreachable, and only then waits; whatever is not the probe's own is
// dropped and the wait goes on.
Socket6::Received Icmp6Socket::receive(void *buffer, std::size_t size, int milliseconds)
{
    // Fixed once, before the loop, so that dropped messages can't prolong the wait.
    const std::int64_t deadline = monotonicNs() + milliseconds * nanosecondsPerMillisecond;
    for (;;) {
        if (io.isInterrupted())
            return fail(ESHUTDOWN);
        // send() or departure() may have stored it before this call, when the queue no longer has
        // anything to wake the wait.
        if (unreachableLength > 0)
            return takeUnreachable(buffer, size);
        short events = 0;
        switch (io.awaitInput(deadline, &events)) {
        case StampedSocket::Input::Ready:
            break;
        case StampedSocket::Input::Expired:
            return Received::timedOut();
        case StampedSocket::Input::Broken:
            return Received();
        }
        // After a report the loop starts over, which delivers an unreachable just stored. With the
        // queue empty the read below goes ahead, and takes an error pending on the socket itself.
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

Socket6::Received Icmp6Socket::fail(int number)
{
    io.error = number;
    return Received();
}

// Again stands for anything to pass over, so the caller keeps waiting; Failed leaves the reason in
// io.error. The buffer may hold a dropped message's bytes after Again.
Icmp6Socket::Read Icmp6Socket::readOne(void *buffer, std::size_t size, Received *received)
{
    sockaddr_in6 from {};
    std::int64_t arrival = 0;
    const ssize_t length = io.receive(buffer, size, &from, sizeof from, &arrival);
    if (length == 0) {
        io.error = ESHUTDOWN;
        return Read::Failed;
    }
    if (length < 0) {
        // An ICMP error can also surface as the errno of a read. It doesn't end the wait, because
        // its details come through the error queue.
        if (isIcmpError(errno) || errno == EAGAIN || errno == EWOULDBLOCK)
            return Read::Again;
        io.error = errno;
        return Read::Failed;
    }
    auto *bytes = static_cast<unsigned char *>(buffer);
    // The datagram socket is never connected here, so this comparison is what keeps other senders'
    // replies from it.
    if (!sameAddress(from, peer) || isForeignReply(bytes, std::size_t(length)))
        return Read::Again;
    // The datagram socket's replies carry its own identifier: the worker gets its own back.
    if (kind == Kind::Datagram && io.sentWholeHeader() && std::size_t(length) >= icmpHeaderSize)
        std::memcpy(bytes + icmpIdentifierOffset, io.sentRequest() + icmpIdentifierOffset, 2);
    received->status = Socket::Received::Status::Datagram;
    received->length = std::size_t(length);
    std::memcpy(received->source.bytes, &from.sin6_addr, ipv6AddressSize);
    received->source.scope = from.sin6_scope_id;
    received->arrival = arrival;
    return Read::Message;
}

// A raw socket also gets the replies to other programs pinging the same peer; only the identifier
// tells them apart. Messages of other types, and anything that comes before a whole header was
// sent, are not judged foreign.
bool Icmp6Socket::isForeignReply(const unsigned char *message, std::size_t length) const
{
    return kind == Kind::Raw && io.sentWholeHeader() && length >= icmpHeaderSize
        && message[icmpTypeOffset] == Echo6ReplyType
        && std::memcmp(message + icmpIdentifierOffset, io.sentRequest() + icmpIdentifierOffset, 2) != 0;
}

bool Icmp6Socket::isOwnRequest(const unsigned char *quoted, std::size_t length) const
{
    // The datagram socket wrote an identifier of its own; the kernel hands
    // it only the errors that quote it.
    const std::size_t compared = kind == Kind::Datagram ? icmpSequenceOffset : icmpIdentifierOffset;
    // In the eight-byte header the raw socket compares the last four bytes, identifier and
    // sequence number; the datagram socket only the last two, the sequence number.
    return io.sentWholeHeader() && length >= icmpHeaderSize
        && quoted[icmpTypeOffset] == Echo6RequestType
        && std::memcmp(quoted + compared, io.sentRequest() + compared, icmpHeaderSize - compared) == 0;
}

// Takes one report off the queue. Nothing means the queue gave none, which is what ends the
// callers' loops; Other means one was taken that is no unreachable for this probe. A later
// unreachable replaces one not yet received.
Icmp6Socket::Queued Icmp6Socket::readQueuedError()
{
    QueuedReport report;
    if (!io.takeReport(&report))
        return Queued::Nothing;
    const unsigned code = unreachableCodeOf(report.message);
    if (code != noUnreachable && isOwnRequest(report.quoted, report.length)) {
        // Rebuilt from the request as the worker wrote it, not from the quoted bytes, which on a
        // datagram socket carry the kernel's identifier.
        unreachableLength = writeUnreachable6(unreachable, sizeof unreachable,
                                              static_cast<unsigned char>(code), io.sentRequest(),
                                              io.sentRequestSize(), localAddress(), peer);
        return Queued::Unreachable;
    }
    return Queued::Other;
}

// Gives the code only when the peer itself sent the unreachable; one from a router on the way
// counts as noUnreachable.
unsigned Icmp6Socket::unreachableCodeOf(msghdr &message) const
{
    // The kernel puts the sender's address right behind the error record, so an entry must have
    // room for both.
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

bool Icmp6Socket::discardQueued()
{
    // A report from before the probe must not be stored, or the first receive() would return it as
    // the answer.
    while (readQueuedError() != Queued::Nothing)
        unreachableLength = 0;
    return io.discardInput();
}

// When the system can't name the socket's address, the result stays as Ipv6Address starts out. The
// scope is not filled in.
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
    // A smaller buffer gets the message cut short.
    received.length = std::min(size, unreachableLength);
    received.source = peer;
    std::memcpy(buffer, unreachable, received.length);
    // Marks it as delivered, so the next receive() waits again.
    unreachableLength = 0;
    return received;
}

} // namespace icmp
