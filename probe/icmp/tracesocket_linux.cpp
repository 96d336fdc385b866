// SPDX-License-Identifier: MIT
#include "probe/icmp/tracesocket_linux.h"

#include <cerrno>
#include <cstring>

#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "probe/icmp/icmpreply.h"
#include "probe/icmp/monotonicclock_linux.h"
#include "probe/icmp/wire.h"

namespace icmp {
namespace {

// Sends echo requests with a TTL set per request and reads back the answers, over either a
// datagram or a raw ICMP socket. send() leaves behind what the receiving side checks against: the
// destination, the identifier and the start of the round. receive() tries the error queue
// (datagram socket only), then the ordinary queue, and polls only when both are empty. Both
// readers accept a message through isOwnRequest(), which also fills in the sequence number, and
// take its time from arrivalOf().
constexpr unsigned char timeExceededType = 11;
// Header and a little data, as traceroute sends.
constexpr std::size_t requestSize = 40;
constexpr std::size_t receiveCapacity = 1500;

// One pending socket error at a time; a request never meets more than a few.
constexpr int sendAttempts = 4;

// The errno values Linux makes out of ICMP errors. They tell of an earlier request's fate, not of
// a broken socket, so callers carry on after them.
bool isReportedIcmpError(int error)
{
    return error == EHOSTUNREACH || error == ENETUNREACH || error == ECONNREFUSED
        || error == EPROTO || error == EMSGSIZE || error == ENOPROTOOPT || error == EHOSTDOWN
        || error == ENONET || error == EOPNOTSUPP;
}

// Copied rather than cast, since the bytes may be unaligned, and kept in memory order, because
// identifier is held the same way; readLittleEndian16() would swap them on a big-endian machine.
std::uint16_t bytesAsWord(const unsigned char *bytes)
{
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

TraceSocketLinux::TraceSocketLinux(int fd, bool raw, std::uint16_t identifier)
    : fd(fd), raw(raw), identifier(identifier)
{
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    if (raw) {
        icmp_filter filter {};
        // A set bit blocks its type, hence the inversion: types 0, 3 and 11 make 0x809, and the
        // filter 0xFFFFF7F6 lets just these through.
        filter.data = ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH) | (1U << ICMP_TIME_EXCEEDED));
        ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    } else {
        ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    }
}

TraceSocketLinux::~TraceSocketLinux()
{
    ::close(fd);
}

bool TraceSocketLinux::send(std::uint32_t to, int ttl, std::uint16_t sequence, std::int64_t *departure)
{
    // The TTL is a setting of the socket, not of a datagram, so it has to be in place before each
    // sendto().
    if (::setsockopt(fd, SOL_IP, IP_TTL, &ttl, sizeof ttl) < 0)
        return fail();
    unsigned char request[requestSize];
    EchoRequestId id { 0, sequence };
    std::memcpy(&id.identifier, &identifier, sizeof identifier);
    writeEchoRequest(request, sizeof request, id);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = to;
    destination = to;
    *departure = monotonicNs();
    // TTL 1 opens a round. arrivalOf() refuses stamps older than this, so a round has to begin
    // with TTL 1. The time is taken before sendto(), so that no answer can precede it.
    if (ttl == 1)
        roundStart = *departure;
    ssize_t sent = -1;
    // A router's answer to an earlier request is also the socket's pending
    // error, which a send hands back once instead of sending: send again.
    for (int attempt = 0; attempt < sendAttempts && sent < 0; ++attempt) {
        sent = retryOnEintr([&] {
            return ::sendto(fd, request, sizeof request, 0,
                            reinterpret_cast<const sockaddr *>(&address), sizeof address);
        });
        // Only a reported ICMP error is worth another attempt, as reading it clears it; other
        // errors end the loop with errno intact for fail().
        if (sent < 0 && !isReportedIcmpError(errno))
            break;
    }
    if (sent < 0)
        return fail();
    // The datagram socket may get its port only with the first send, so the identifier is read
    // back afterwards; a raw socket keeps the one given to the constructor.
    if (!raw)
        learnIdentifier();
    return true;
}

TraceSocket::Wait TraceSocketLinux::receive(TraceAnswer *answer, int milliseconds)
{
    const std::int64_t deadline = monotonicNs() + milliseconds * nanosecondsPerMillisecond;
    for (;;) {
        // IP_RECVERR is set on the datagram socket only, so a raw socket has no such queue to
        // read; its errors arrive as ordinary datagrams.
        Read read = raw ? Read::Nothing : readQueuedError(answer);
        if (read == Read::Nothing)
            read = readDatagram(answer);
        if (read == Read::Answer)
            return Wait::Answer;
        if (read == Read::Failed)
            return Wait::Failed;
        // One message was used up without giving an answer; more may be queued behind it, so both
        // queues are tried again before polling.
        if (read == Read::Other)
            continue;
        const std::int64_t remaining = deadline - monotonicNs();
        if (remaining <= 0)
            return Wait::TimedOut;
        pollfd entry { fd, POLLIN, 0 };
        // Rounded up, so 1.2 ms left polls for 2 ms. Rounding down would turn the last fraction of
        // a millisecond into a time-out of 0 and a busy loop. An entry in the error queue wakes
        // the poll too, as POLLERR needs no asking.
        const int timeout = int((remaining + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond);
        if (retryOnEintr([&] { return ::poll(&entry, 1, timeout); }) < 0) {
            fail();
            return Wait::Failed;
        }
    }
}

TraceSocketLinux::Read TraceSocketLinux::readQueuedError(TraceAnswer *answer)
{
    unsigned char quoted[receiveCapacity];
    iovec part { quoted, sizeof quoted };
    alignas(cmsghdr) unsigned char control[512];
    sockaddr_in from {};
    msghdr message {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length =
        retryOnEintr([&] { return ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT); });
    // An empty queue and a real failure look the same here; readDatagram() runs next and reports a
    // socket that is truly failing.
    if (length < 0)
        return Read::Nothing;
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level != SOL_IP || entry->cmsg_type != IP_RECVERR)
            continue;
        const auto *report = reinterpret_cast<const sock_extended_err *>(CMSG_DATA(entry));
        const auto *offender = reinterpret_cast<const sockaddr_in *>(SO_EE_OFFENDER(report));
        // Errors raised by the local system have another origin and name no router. The length is
        // checked first, because isOwnRequest() reads the whole ICMP header of the quoted request.
        if (report->ee_origin != SO_EE_ORIGIN_ICMP || offender->sin_family != AF_INET
            || std::size_t(length) < icmpHeaderSize || !isOwnRequest(quoted, &answer->sequence))
            return Read::Other;
        if (report->ee_type == timeExceededType)
            answer->kind = TraceAnswer::Kind::TimeExceeded;
        else if (report->ee_type == DestinationUnreachableType)
            answer->kind = TraceAnswer::Kind::Unreachable;
        else
            return Read::Other;
        answer->from = offender->sin_addr.s_addr;
        answer->arrival = arrivalOf(message);
        return Read::Answer;
    }
    return Read::Other;
}

TraceSocketLinux::Read TraceSocketLinux::readDatagram(TraceAnswer *answer)
{
    unsigned char datagram[receiveCapacity];
    iovec part { datagram, sizeof datagram };
    alignas(cmsghdr) unsigned char control[256];
    sockaddr_in from {};
    msghdr message {};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = retryOnEintr([&] { return ::recvmsg(fd, &message, MSG_DONTWAIT); });
    if (length < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Read::Nothing;
        // An ICMP error reported as the socket's error: the queue holds it.
        if (isReportedIcmpError(errno))
            return Read::Other;
        fail();
        return Read::Failed;
    }
    answer->from = from.sin_addr.s_addr;
    if (raw) {
        // A raw socket delivers the IPv4 header as well; parseRaw() needs answer->from set
        // already, to compare it with the destination.
        if (!parseRaw(datagram, std::size_t(length), answer))
            return Read::Other;
    } else {
        if (std::size_t(length) < icmpHeaderSize || datagram[icmpTypeOffset] != EchoReplyType
            || !isOwnRequest(datagram, &answer->sequence))
            return Read::Other;
        answer->kind = TraceAnswer::Kind::EchoReply;
    }
    answer->arrival = arrivalOf(message);
    return Read::Answer;
}

bool TraceSocketLinux::parseRaw(const unsigned char *datagram, std::size_t length,
                                TraceAnswer *answer) const
{
    const std::size_t header = ipv4HeaderLength(datagram);
    if (header < ipv4HeaderSize || header + icmpHeaderSize > length)
        return false;
    const unsigned char *message = datagram + header;
    const unsigned char type = message[icmpTypeOffset];
    if (type == EchoReplyType) {
        answer->kind = TraceAnswer::Kind::EchoReply;
        // An echo reply counts only from the target itself, while an error may come from any
        // router and is matched by the request it quotes.
        return answer->from == destination && isOwnRequest(message, &answer->sequence);
    }
    if (type != timeExceededType && type != DestinationUnreachableType)
        return false;
    answer->kind = type == timeExceededType ? TraceAnswer::Kind::TimeExceeded
                                            : TraceAnswer::Kind::Unreachable;
    const unsigned char *quoted = message + icmpHeaderSize;
    // An error quotes the request's IPv4 header and at least eight bytes after it: with plain
    // headers 20 + 8 + 20 + 8 = 56 bytes. This makes the quoted header readable; the next check
    // repeats the sum with its real length, so 24 bytes there need 60.
    if (header + 2 * icmpHeaderSize + ipv4HeaderSize > length)
        return false;
    const std::size_t quotedHeader = ipv4HeaderLength(quoted);
    if (quotedHeader < ipv4HeaderSize || header + icmpHeaderSize + quotedHeader + icmpHeaderSize > length
        || quoted[ipv4ProtocolOffset] != icmpProtocol
        || std::memcmp(quoted + ipv4DestinationOffset, &destination, sizeof destination) != 0)
        return false;
    return isOwnRequest(quoted + quotedHeader, &answer->sequence);
}

// Expects at least icmpHeaderSize readable bytes. Replies pass as well as requests, since a reply
// carries the identifier and sequence of its request. *sequence is written only on a match.
bool TraceSocketLinux::isOwnRequest(const unsigned char *quoted, std::uint16_t *sequence) const
{
    const unsigned char type = quoted[icmpTypeOffset];
    if (type != EchoRequestType && type != EchoReplyType)
        return false;
    if (bytesAsWord(quoted + icmpIdentifierOffset) != identifier)
        return false;
    *sequence = readLittleEndian16(quoted + icmpSequenceOffset);
    return true;
}

std::int64_t TraceSocketLinux::arrivalOf(msghdr &message) const
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPNS
            && entry->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(entry), sizeof stamp);
            // Moved onto the monotonic clock by the clocks' offset now; a
            // stamp outside the round (the wall clock stepped) is not used.
            const ClockReading now = clocksNow();
            // With the wall clock at 1000500 and the monotonic one at 400, the offset is 1000100,
            // and a stamp of 1000450 becomes 350; it is used if the round began at 350 or before.
            const std::int64_t onCounter = nanoseconds(stamp) - (now.wall - now.monotonic);
            if (onCounter <= now.monotonic && onCounter >= roundStart)
                return onCounter;
        }
    }
    // Without a usable stamp the time of reading stands in, which is later than the arrival by the
    // delay in getting here.
    return monotonicNs();
}

void TraceSocketLinux::learnIdentifier()
{
    // The kernel writes the socket's port into each request as its identifier.
    sockaddr_in name {};
    socklen_t nameLength = sizeof name;
    // Left in network byte order, the order in which the kernel puts the port into the request;
    // converting it would break the comparison in isOwnRequest().
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&name), &nameLength) == 0)
        identifier = name.sin_port;
}

// Has to run before another system call can overwrite errno. The constant false lets send() return
// it directly.
bool TraceSocketLinux::fail()
{
    error = errno;
    return false;
}

} // namespace icmp
