// SPDX-License-Identifier: MIT
// ICMP sockets and the monotonic clock on Linux: the ICMP datagram socket
// where net.ipv4.ping_group_range allows it, as most systems do for every
// group, else a raw socket. The kernel matches the datagram socket's replies
// by identifier and checks their checksum itself, which a raw socket can
// only have done by a filter compiled for it.
#include "probe/icmp/icmpplatform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "probe/icmp/accesshint.h"
#include "probe/icmp/checksum.h"
#include "probe/icmp/echodatagram.h"
#include "probe/icmp/wallstamp.h"
#include "probe/icmp/wire.h"

namespace icmp {
namespace {

constexpr std::int64_t nanosecondsPerSecond = 1000000000;
constexpr std::int64_t nanosecondsPerMillisecond = 1000000;

const char accessHintText[] =
    "Raw ICMP sockets need CAP_NET_RAW (sudo setcap cap_net_raw+ep <program>) or unprivileged "
    "ICMP must be allowed (sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\")";

sockaddr_in socketAddress(std::uint32_t address)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    return result;
}

std::int64_t nanoseconds(const timespec &time)
{
    return std::int64_t(time.tv_sec) * nanosecondsPerSecond + time.tv_nsec;
}

std::int64_t clockNs(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return nanoseconds(now);
}

std::int64_t monotonicNs()
{
    return clockNs(CLOCK_MONOTONIC);
}

ClockReading clocksNow()
{
    ClockReading now;
    now.wall = clockNs(CLOCK_REALTIME);
    now.monotonic = monotonicNs();
    return now;
}

bool isPermissionError(int error)
{
    return error == EPERM || error == EACCES;
}

// What the kernel makes of an ICMP error on a connected socket (or one with
// IP_RECVERR); the error queue tells who sent it.
bool isIcmpError(int error)
{
    switch (error) {
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENOPROTOOPT:
    case ECONNREFUSED:
    case EMSGSIZE:
    case EOPNOTSUPP:
    case EHOSTDOWN:
    case ENONET:
    case EPROTO:
        return true;
    default:
        return false;
    }
}

Socket::Received failure()
{
    return {};
}

// The kernel's software time stamps: when each datagram arrived and, on
// the error queue without the datagram itself, when each request left.
constexpr unsigned timestampFlags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_RX_SOFTWARE
    | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;

// A software stamp of a message, on the wall clock; 0 when it carries none.
std::int64_t wallStampOf(msghdr &message)
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPING
            && entry->cmsg_len >= CMSG_LEN(sizeof(scm_timestamping))) {
            scm_timestamping stamps;
            std::memcpy(&stamps, CMSG_DATA(entry), sizeof stamps);
            return nanoseconds(stamps.ts[0]);
        }
    }
    return 0;
}

// What both kinds of socket share: sending, receiving, and ICMP errors
// reported as socket errors turned back into the datagrams they were.
class IcmpSocket : public Socket
{
public:
    ~IcmpSocket() override { ::close(fd); }

    // Nothing here reads blocking: receive() waits in poll() for its own time.
    bool setReceiveTimeout(int) override { return true; }

    bool send(const void *data, std::size_t size, std::uint32_t destination) override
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

    std::int64_t departure() override
    {
        // On the error queue since the request left, unless receiving has
        // taken it already.
        while (departed == 0 && readQueuedError() != Queued::Nothing) {
        }
        return departed;
    }

    void interrupt() override
    {
        interrupted = true;
        // Wakes a poll() on the socket in another thread.
        ::shutdown(fd, SHUT_RDWR);
    }

    Received receive(void *buffer, std::size_t size, int milliseconds) override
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

    int lastError() const override { return error; }

protected:
    explicit IcmpSocket(int fd) : fd(fd)
    {
        // The kernel's own note of when each request left and each datagram
        // arrived; the latency is then lengthened neither by the time this
        // thread takes to send nor by the time it takes to wake up.
        const int flags = int(timestampFlags);
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
    }

    // One datagram, as a raw socket shows it, without waiting; -1 with errno.
    virtual long readDatagram(void *buffer, std::size_t size, sockaddr_in *from,
                              std::int64_t *arrival) = 0;
    // Whether the ICMP header quoted in an error report is that of the
    // request this socket sent.
    virtual bool isOwnRequest(const unsigned char *quoted) = 0;

    // One datagram into buffer without waiting, noting when it arrived; -1 with errno.
    ssize_t receiveInto(void *buffer, std::size_t size, sockaddr_in *from, std::int64_t *arrival)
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

    bool check(long result)
    {
        if (result < 0) {
            error = errno;
            return false;
        }
        return true;
    }

    // Takes only what destination sends, with its ICMP errors reported.
    bool expectFrom(std::uint32_t destination)
    {
        const int on = 1;
        if (!check(::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on)))
            return false;
        peer = destination;
        return true;
    }

    // As expectFrom(), and the kernel drops what others send.
    bool connectTo(std::uint32_t destination)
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

    // Drops whatever came before.
    bool discardQueued()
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

    // The start of the request last sent.
    const unsigned char *sentRequest() const { return sentHeader; }
    bool sentWholeHeader() const { return sentLength == icmpHeaderSize; }
    // This end's address, asked for the first time it is needed: only after
    // a send is it settled for certain.
    std::uint32_t localAddress()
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

    const int fd;

private:
    Received fail(int number)
    {
        error = number;
        return failure();
    }

    bool isFromPeer(const sockaddr_in &from) const
    {
        return from.sin_family == AF_INET && (peer == 0 || from.sin_addr.s_addr == peer);
    }

    enum class Input { Ready, Expired, Broken };

    // Waits for input or a report until deadline; Broken when waiting
    // failed (with error).
    Input awaitInput(std::int64_t deadline, short *events)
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

    enum class Read { Datagram, Again, Failed };

    // One datagram from the peer without waiting; Again when there was none
    // for the probe (or an ICMP error, which the error queue holds).
    Read readOne(void *buffer, std::size_t size, Received *received)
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

    enum class Queued { Nothing, Other, Unreachable };

    // Takes one report from the error queue. A destination unreachable from
    // the peer about the request this socket sent, which a raw socket would
    // have shown as a datagram, then waits in `unreachable`; the time stamp
    // of the request leaving is kept; the rest would not have concerned the
    // probe.
    Queued readQueuedError()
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

    static constexpr unsigned noUnreachable = 0x100;

    // A message's stamp on the monotonic clock, read now; 0 without one, or
    // when the wall clock was stepped since the request was sent.
    std::int64_t stampOnCounter(msghdr &message) const
    {
        const std::int64_t wall = wallStampOf(message);
        return wall == 0 ? 0 : monotonicStamp(wall, sentClocks, clocksNow());
    }

    // Whether an error report is the time stamp of a request leaving.
    static bool isSendReport(msghdr &message)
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

    // The code of a destination unreachable from the peer in an error
    // report, or noUnreachable.
    unsigned unreachableCodeOf(msghdr &message) const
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

    // The message as the peer sent it: quoting our request's header and
    // first eight bytes.
    void buildUnreachable(unsigned code)
    {
        unreachableLength = writeUnreachableDatagram(unreachable, sizeof unreachable,
                                                     static_cast<unsigned char>(code), sentHeader,
                                                     sentSize, peer, localAddress(), peer);
    }

    Received takeUnreachable(void *buffer, std::size_t size)
    {
        Received received;
        received.status = Received::Status::Datagram;
        received.length = std::min(size, unreachableLength);
        received.source = peer;
        std::memcpy(buffer, unreachable, received.length);
        unreachableLength = 0;
        return received;
    }

    std::uint32_t peer = 0;  // whose datagrams the probe takes, once restricted
    bool localKnown = false;
    std::uint32_t local = 0; // address of this end, once asked for
    std::int64_t departed = 0; // when the request left, on the monotonic clock
    ClockReading sentClocks;   // both clocks just before the request was sent
    unsigned char sentHeader[icmpHeaderSize] = {};
    std::size_t sentLength = 0;
    std::size_t sentSize = 0;
    int error = 0;
    std::atomic<bool> interrupted { false };
    unsigned char unreachable[2 * ipv4HeaderSize + 2 * icmpHeaderSize] = {};
    std::size_t unreachableLength = 0;
};

// The identifiers whose probes have met another pinger's echo replies.
class CrowdedIdentifiers
{
public:
    void mark(std::uint16_t identifier)
    {
        words[identifier / bitsPerWord].fetch_or(bit(identifier), std::memory_order_relaxed);
    }
    bool contains(std::uint16_t identifier) const
    {
        return (words[identifier / bitsPerWord].load(std::memory_order_relaxed) & bit(identifier)) != 0;
    }

private:
    static constexpr unsigned bitsPerWord = 64;
    static std::uint64_t bit(std::uint16_t identifier)
    {
        return std::uint64_t(1) << (identifier % bitsPerWord);
    }
    std::atomic<std::uint64_t> words[65536 / bitsPerWord] = {};
};

// Sees every ICMP message of the host, whole IPv4 datagrams included, and
// carries the identifier the worker wrote.
class RawSocket final : public IcmpSocket
{
public:
    RawSocket(int fd, CrowdedIdentifiers &crowded) : IcmpSocket(fd), crowded(crowded) {}

    // Every raw ICMP socket gets a copy of every ICMP message of the host
    // until it is connected, and then still the replies to other pingers of
    // the same destination, which would crowd this one out. Those are
    // dropped as they come; once a probe has met one, its later sockets have
    // the kernel drop them, by a filter whose compiling costs more than
    // the probe itself.
    bool restrictTo(std::uint32_t destination, std::uint16_t identifier) override
    {
        icmp_filter filter {};
        filter.data = ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH));
        if (!check(::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter)))
            return false;
        if (crowded.contains(identifier) && !attachIdentifierFilter(identifier))
            return false;
        ownIdentifier = identifier;
        // Until connected it saw every ICMP message of the host.
        return connectTo(destination) && discardQueued();
    }

protected:
    long readDatagram(void *buffer, std::size_t size, sockaddr_in *from,
                      std::int64_t *arrival) override
    {
        const ssize_t length = receiveInto(buffer, size, from, arrival);
        if (length > 0 && isForeignReply(static_cast<const unsigned char *>(buffer), std::size_t(length))) {
            crowded.mark(ownIdentifier);
            errno = EAGAIN;
            return -1;
        }
        return long(length);
    }

    bool isOwnRequest(const unsigned char *quoted) override
    {
        return sentWholeHeader() && quoted[icmpTypeOffset] == EchoRequestType
            && std::memcmp(quoted + icmpIdentifierOffset, sentRequest() + icmpIdentifierOffset, 4)
            == 0;
    }

private:
    // An echo reply to another pinger: what the filter keeps away.
    bool isForeignReply(const unsigned char *datagram, std::size_t length) const
    {
        const std::size_t header = ipv4HeaderLength(datagram);
        return sentWholeHeader() && length >= header + icmpHeaderSize
            && datagram[header + icmpTypeOffset] == EchoReplyType
            && std::memcmp(datagram + header + icmpIdentifierOffset,
                           sentRequest() + icmpIdentifierOffset, 2)
            != 0;
    }

    // Echo replies pass only with this probe's identifier; the kernel then
    // drops other pingers' replies before they reach the socket.
    bool attachIdentifierFilter(std::uint16_t identifier)
    {
        // The filter loads the field as a big-endian word; the request holds
        // it little-endian.
        const std::uint32_t onWire = std::uint32_t((identifier & 0xFF) << 8 | identifier >> 8);
        sock_filter code[] = {
            BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                     // X = IPv4 header length
            BPF_STMT(BPF_LD | BPF_B | BPF_IND, icmpTypeOffset),         // A = ICMP type
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, EchoReplyType, 0, 3),   // not a reply: keep
            BPF_STMT(BPF_LD | BPF_H | BPF_IND, icmpIdentifierOffset),   // A = identifier
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, onWire, 1, 0),          // ours: keep
            BPF_STMT(BPF_RET | BPF_K, 0),                               // drop
            BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFU),                     // keep it whole
        };
        sock_fprog program { static_cast<unsigned short>(sizeof code / sizeof code[0]), code };
        return check(::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program));
    }

    CrowdedIdentifiers &crowded;
    std::uint16_t ownIdentifier = 0;
};

// The unprivileged ICMP socket (net.ipv4.ping_group_range). The kernel puts
// its own identifier, the socket's port, into each request, hands the socket
// only the echo replies carrying it, without their IPv4 header, and reports
// ICMP errors on the socket. readDatagram() and the error queue undo that.
class DatagramSocket final : public IcmpSocket
{
public:
    explicit DatagramSocket(int fd) : IcmpSocket(fd) {}

    // The kernel keeps other identifiers away already. Replies of other
    // sources carrying this socket's identifier would still come through,
    // connected or not; receiving drops them. Nothing came before: the
    // socket has no identifier until its first send.
    bool restrictTo(std::uint32_t destination, std::uint16_t) override
    {
        return expectFrom(destination);
    }

protected:
    long readDatagram(void *buffer, std::size_t size, sockaddr_in *from,
                      std::int64_t *arrival) override
    {
        if (size <= ipv4HeaderSize) {
            errno = EINVAL;
            return -1;
        }
        unsigned char *datagram = static_cast<unsigned char *>(buffer);
        unsigned char *message = datagram + ipv4HeaderSize;
        const ssize_t length = receiveInto(message, size - ipv4HeaderSize, from, arrival);
        if (length < 0)
            return -1;
        restoreIdentifier(message, std::size_t(length));
        // Bound to no address, the socket has none to put as the destination;
        // nothing reads that field.
        writeIpv4Header(datagram, std::size_t(length), from->sin_addr.s_addr, 0);
        return long(ipv4HeaderSize + std::size_t(length));
    }

    // The kernel hands a socket only the errors quoting its own identifier.
    bool isOwnRequest(const unsigned char *quoted) override
    {
        return sentWholeHeader() && quoted[icmpTypeOffset] == EchoRequestType
            && std::memcmp(quoted + icmpSequenceOffset, sentRequest() + icmpSequenceOffset, 2)
            == 0;
    }

private:
    // Gives the worker back the identifier it wrote, with the checksum the
    // message would then have carried (the kernel checked the original).
    // Every reply it hands over carries the socket's own identifier.
    void restoreIdentifier(unsigned char *message, std::size_t length)
    {
        if (!sentWholeHeader() || length < icmpHeaderSize)
            return;
        std::memcpy(message + icmpIdentifierOffset, sentRequest() + icmpIdentifierOffset, 2);
        storeIcmpChecksum(message, int(length));
    }
};

// The kernel notes when datagrams arrive only while some socket asks for
// it, and switches that on and off by patching its own code, on a work
// queue, once the count of such sockets leaves or reaches zero. A probe's
// socket lives for one probe: each probe of a lone worker would flip it
// twice, and its reply would often come before the note was switched on.
// One socket that asks for the notes while any worker exists keeps them on.
class ArrivalNotes
{
public:
    void hold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (holders++ > 0)
            return;
        keeper = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int flags = SOF_TIMESTAMPING_RX_SOFTWARE;
        // Without it each probe's socket still asks on its own.
        if (keeper >= 0)
            ::setsockopt(keeper, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
    }

    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (holders == 0 || --holders > 0)
            return;
        if (keeper >= 0)
            ::close(keeper);
        keeper = -1;
    }

private:
    std::mutex mutex;
    int holders = 0;
    int keeper = -1;
};

class LinuxPlatform final : public Platform
{
public:
    int startup() override
    {
        arrivalNotes.hold();
        return 0;
    }
    void cleanup() override { arrivalNotes.release(); }

    std::unique_ptr<Socket> openSocket(int *error) override
    {
        // Once refused, the datagram socket is not asked for again.
        if (!datagramRefused) {
            const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (datagram >= 0)
                return std::make_unique<DatagramSocket>(datagram);
            if (!isPermissionError(errno)) {
                *error = errno;
                return nullptr;
            }
            datagramRefused = true;
        }
        const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw >= 0)
            return std::make_unique<RawSocket>(raw, crowded);
        // Refused both ways: report the raw socket's refusal.
        *error = errno;
        if (isPermissionError(*error))
            hint.noteRefused();
        return nullptr;
    }

    const char *takeAccessHint() override { return hint.take(); }

    int invalidArgumentError() const override { return EINVAL; }

    std::int64_t counter() override { return monotonicNs(); }

    std::int64_t frequency() override { return nanosecondsPerSecond; }

private:
    ArrivalNotes arrivalNotes;
    std::atomic<bool> datagramRefused { false };
    AccessHint hint { accessHintText };
    CrowdedIdentifiers crowded;
};

} // namespace

Platform &Platform::system()
{
    static LinuxPlatform platform;
    return platform;
}

} // namespace icmp
