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

// The address is stored as it comes, so it must already be in network order.
sockaddr_in socketAddress(std::uint32_t address)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    return result;
}

// The result carries no reason; that is kept in io.error, which has to be set by the time this is
// returned.
Socket::Received failure()
{
    return {};
}

} // namespace

IcmpSocket::IcmpSocket(int fd) : io(fd), fd(fd)
{
}

IcmpSocket::~IcmpSocket() = default;

bool IcmpSocket::send(const void *data, std::size_t size, std::uint32_t destination)
{
    const sockaddr_in address = socketAddress(destination);
    if (!io.send(data, size, reinterpret_cast<const sockaddr *>(&address), sizeof address))
        return false;
    // On loopback, as on most interfaces, the stamp is queued by now:
    // taken here, it does not wake the first wait for the reply.
    readQueuedError();
    return true;
}

// Each pass takes one report off the error queue and stops at the stamp or when the queue is
// empty, so the result is 0 while no stamp is known. An unreachable met on the way stays stored
// for the next receive().
std::int64_t IcmpSocket::departure()
{
    // On the error queue since the request left, unless receiving has
    // taken it already.
    while (io.departed == 0 && readQueuedError() != Queued::Nothing) {
    }
    return io.departed;
}

void IcmpSocket::interrupt()
{
    io.interrupt();
}

Socket::Received IcmpSocket::receive(void *buffer, std::size_t size, int milliseconds)
{
    // Fixed once for the whole call, so time stamps, foreign datagrams and other rounds that yield
    // nothing do not lengthen the wait.
    const std::int64_t deadline = monotonicNs() + milliseconds * nanosecondsPerMillisecond;
    for (;;) {
        if (io.isInterrupted())
            return fail(ESHUTDOWN);
        // Checked before waiting: the report behind it has already left the error queue, perhaps
        // during send() or departure(), so the socket need not become ready for it again.
        if (unreachableLength > 0)
            return takeUnreachable(buffer, size);
        short events = 0;
        switch (io.awaitInput(deadline, &events)) {
        case StampedSocket::Input::Ready:
            break;
        case StampedSocket::Input::Expired:
            return Received::timedOut();
        case StampedSocket::Input::Broken:
            return failure();
        }
        // A time stamp or an ICMP error: one report at a time.
        if ((events & POLLERR) && readQueuedError() != Queued::Nothing)
            continue;
        // New in each round, so the arrival time of a datagram that was passed over cannot stick
        // to a later one.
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
    return io.receive(buffer, size, from, sizeof *from, arrival);
}

bool IcmpSocket::check(long result)
{
    return io.check(result);
}

// IP_RECVERR makes the kernel queue ICMP errors with their details, which readQueuedError()
// depends on. The peer is recorded only once that is on; while it is 0, isFromPeer() accepts any
// IPv4 source and no unreachable is recognised.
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
    // Error reporting is turned on before connecting. If connect() then fails, the peer stays set
    // although the socket is not connected.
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
    // Reading a report may store an unreachable built from it. Zeroing the length drops that too,
    // so that receive() does not return it later.
    while (readQueuedError() != Queued::Nothing)
        unreachableLength = 0;
    return io.discardInput();
}

std::uint32_t IcmpSocket::localAddress()
{
    if (!localKnown) {
        // Set before asking, so a failure is remembered as well and getsockname() is called only
        // once. The first answer is kept for good, so a call before the socket has its local
        // address would fix the wrong one.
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
    io.error = number;
    return failure();
}

bool IcmpSocket::isFromPeer(const sockaddr_in &from) const
{
    return from.sin_family == AF_INET && (peer == 0 || from.sin_addr.s_addr == peer);
}

IcmpSocket::Read IcmpSocket::readOne(void *buffer, std::size_t size, Received *received)
{
    sockaddr_in from {};
    const long length = readDatagram(buffer, size, &from, &received->arrival);
    if (length > 0) {
        // The buffer has been overwritten by now, but Again makes receive() go on waiting, so its
        // caller sees only what the peer sent.
        if (!isFromPeer(from))
            return Read::Again;
        received->status = Received::Status::Datagram;
        received->length = std::size_t(length);
        received->source = from.sin_addr.s_addr;
        return Read::Datagram;
    }
    // Nothing but a shut-down socket reads an empty datagram.
    if (length == 0) {
        io.error = ESHUTDOWN;
        return Read::Failed;
    }
    // An ICMP error reported here is not a failure of the socket; its details are read from the
    // error queue. The others mean that there was nothing to read after all. errno must still be
    // the one the read left.
    if (isIcmpError(errno) || errno == EAGAIN || errno == EWOULDBLOCK)
        return Read::Again;
    io.error = errno;
    return Read::Failed;
}

// Takes at most one report. Only an unreachable from the peer that quotes this socket's own
// request becomes a datagram; whatever else was queued, such as a time stamp, counts as Other, so
// callers can tell it from an empty queue.
IcmpSocket::Queued IcmpSocket::readQueuedError()
{
    QueuedReport report;
    if (!io.takeReport(&report))
        return Queued::Nothing;
    const unsigned code = unreachableCodeOf(report.message);
    if (code != noUnreachable && report.length >= icmpHeaderSize && isOwnRequest(report.quoted)) {
        buildUnreachable(code);
        return Queued::Unreachable;
    }
    return Queued::Other;
}

unsigned IcmpSocket::unreachableCodeOf(msghdr &message) const
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        // The offender's address follows directly behind the error structure, so the entry must be
        // long enough for both before they are copied out.
        if (entry->cmsg_level != SOL_IP || entry->cmsg_type != IP_RECVERR
            || entry->cmsg_len < CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in)))
            continue;
        sock_extended_err report;
        sockaddr_in offender;
        std::memcpy(&report, CMSG_DATA(entry), sizeof report);
        std::memcpy(&offender, CMSG_DATA(entry) + sizeof report, sizeof offender);
        // The unreachable must come from the peer itself. One sent by a router on the way has
        // another offender and is passed over, in line with classifyReply(), which rejects any
        // source but the destination.
        if (report.ee_origin == SO_EE_ORIGIN_ICMP
            && report.ee_type == DestinationUnreachableType && offender.sin_family == AF_INET
            && peer != 0 && offender.sin_addr.s_addr == peer)
            return report.ee_code;
    }
    return noUnreachable;
}

void IcmpSocket::buildUnreachable(unsigned code)
{
    // A length above 0 is what marks a datagram as waiting for receive(). There is room for one,
    // so a later unreachable replaces an earlier one not yet taken.
    unreachableLength = writeUnreachableDatagram(unreachable, sizeof unreachable,
                                                 static_cast<unsigned char>(code), io.sentRequest(),
                                                 io.sentRequestSize(), peer, localAddress(), peer);
}

Socket::Received IcmpSocket::takeUnreachable(void *buffer, std::size_t size)
{
    Received received;
    received.status = Received::Status::Datagram;
    // Cut to the caller's buffer, as a datagram read from a socket would be: 56 stored bytes and
    // room for 40 give a length of 40.
    received.length = std::min(size, unreachableLength);
    received.source = peer;
    std::memcpy(buffer, unreachable, received.length);
    // Hands the datagram out only once; otherwise every later receive() would return it again
    // without waiting.
    unreachableLength = 0;
    return received;
}

} // namespace icmp
