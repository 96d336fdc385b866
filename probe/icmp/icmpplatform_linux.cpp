// SPDX-License-Identifier: MIT
// ICMP sockets and the monotonic clock on Linux: a raw socket where the
// process may open one, else the unprivileged ICMP datagram socket.
#include "probe/icmp/icmpplatform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <linux/errqueue.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "probe/icmp/checksum.h"
#include "probe/icmp/echodatagram.h"
#include "probe/icmp/wire.h"

namespace icmp {
namespace {

constexpr std::int64_t nanosecondsPerSecond = 1000000000;
constexpr std::int64_t nanosecondsPerMillisecond = 1000000;

const char accessHint[] =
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

// What both kinds of socket share: sending, receiving, and ICMP errors
// reported as socket errors turned back into the datagrams they were.
class IcmpSocket : public Socket
{
public:
    ~IcmpSocket() override { ::close(fd); }

    bool setReceiveTimeout(int milliseconds) override
    {
        timeval timeout {};
        timeout.tv_sec = milliseconds / 1000;
        timeout.tv_usec = (milliseconds % 1000) * 1000;
        return check(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout));
    }

    bool send(const void *data, std::size_t size, std::uint32_t destination) override
    {
        const sockaddr_in address = socketAddress(destination);
        const ssize_t result = retryOnEintr([&] {
            return ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr *>(&address),
                            sizeof address);
        });
        if (!check(result < 0 ? -1 : 0))
            return false;
        sentSize = size;
        sentLength = std::min(size, sizeof sentHeader);
        std::memcpy(sentHeader, data, sentLength);
        noteLocalEnd();
        return true;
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
            Received received;
            sockaddr_in from {};
            const long length = readDatagram(buffer, size, &from, &received.arrival);
            if (length > 0) {
                if (!isFromPeer(from))
                    continue;
                received.status = Received::Status::Datagram;
                received.length = std::size_t(length);
                received.source = from.sin_addr.s_addr;
                return received;
            }
            // Nothing but a shut-down socket reads an empty datagram.
            if (length == 0)
                return fail(ESHUTDOWN);
            if (isIcmpError(errno)) {
                takeQueuedError();
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return fail(errno);
            // Reports waiting in the error queue would keep poll() from waiting.
            if (takeQueuedError())
                continue;
            switch (awaitInput(deadline)) {
            case Input::Ready:
                break;
            case Input::Expired:
                return Received::timedOut();
            case Input::Broken:
                return failure();
            }
        }
    }

    int lastError() const override { return error; }

protected:
    explicit IcmpSocket(int fd) : fd(fd)
    {
        // The kernel's own note of when each datagram arrived; the latency is
        // then not lengthened by the time this thread takes to wake up.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    }

    // One datagram, as a raw socket shows it, without waiting; -1 with errno.
    virtual long readDatagram(void *buffer, std::size_t size, sockaddr_in *from,
                              std::int64_t *arrival) = 0;
    // Whether the ICMP header quoted in an error report is that of the
    // request this socket sent.
    virtual bool isOwnRequest(const unsigned char *quoted) const = 0;

    // One datagram into buffer without waiting, noting when it arrived; -1 with errno.
    ssize_t receiveInto(void *buffer, std::size_t size, sockaddr_in *from, std::int64_t *arrival)
    {
        iovec part { buffer, size };
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message {};
        message.msg_name = from;
        message.msg_namelen = sizeof *from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t length = retryOnEintr([&] { return ::recvmsg(fd, &message, MSG_DONTWAIT); });
        if (length >= 0)
            *arrival = arrivalOf(message);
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

    // Connects to destination with its ICMP errors reported, then drops
    // whatever came before.
    bool connectTo(std::uint32_t destination)
    {
        const int on = 1;
        if (!check(::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on)))
            return false;
        const sockaddr_in address = socketAddress(destination);
        if (!check(retryOnEintr([&] {
                return ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
            })))
            return false;
        peer = destination;
        return discardQueued();
    }

    // The start of the request last sent, its local address and port.
    const unsigned char *sentRequest() const { return sentHeader; }
    bool sentWholeHeader() const { return sentLength == icmpHeaderSize; }
    std::uint32_t localAddress() const { return local; }
    const unsigned char *localPort() const { return port; }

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

    // Only after a send is the local end settled for certain.
    void noteLocalEnd()
    {
        sockaddr_in name {};
        socklen_t nameLength = sizeof name;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&name), &nameLength) == 0
            && name.sin_family == AF_INET) {
            local = name.sin_addr.s_addr;
            std::memcpy(port, &name.sin_port, sizeof port);
        }
    }

    enum class Input { Ready, Expired, Broken };

    // Waits for input until deadline; Broken when waiting failed (with error).
    Input awaitInput(std::int64_t deadline)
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
        return result == 0 ? Input::Expired : Input::Ready;
    }

    bool discardQueued()
    {
        while (takeQueuedError())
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

    std::int64_t arrivalOf(msghdr &message) const
    {
        for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
            if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPNS
                && entry->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec stamp;
                std::memcpy(&stamp, CMSG_DATA(entry), sizeof stamp);
                // The stamp is on the wall clock; move it to the monotonic one.
                const std::int64_t age = clockNs(CLOCK_REALTIME) - nanoseconds(stamp);
                return monotonicNs() - age;
            }
        }
        return 0;
    }

    // Reads the error queue until it holds an error that a raw socket would
    // have shown as a datagram: destination unreachable from the peer,
    // about the request this socket sent. That one waits in `unreachable`;
    // the rest would not have concerned the probe.
    bool takeQueuedError()
    {
        for (;;) {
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
                return false;
            const unsigned code = unreachableCodeOf(message);
            if (code != noUnreachable && std::size_t(length) >= icmpHeaderSize
                && isOwnRequest(quoted)) {
                buildUnreachable(code);
                return true;
            }
        }
    }

    static constexpr unsigned noUnreachable = 0x100;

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
                                                     sentSize, peer, local, peer);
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

    std::uint32_t peer = 0;  // set once connected
    std::uint32_t local = 0; // address of this end, known after a send
    unsigned char port[2] = {};
    unsigned char sentHeader[icmpHeaderSize] = {};
    std::size_t sentLength = 0;
    std::size_t sentSize = 0;
    int error = 0;
    std::atomic<bool> interrupted { false };
    unsigned char unreachable[2 * ipv4HeaderSize + 2 * icmpHeaderSize] = {};
    std::size_t unreachableLength = 0;
};

// Sees every ICMP message of the host, whole IPv4 datagrams included, and
// carries the identifier the worker wrote.
class RawSocket final : public IcmpSocket
{
public:
    explicit RawSocket(int fd) : IcmpSocket(fd) {}

    // Every raw ICMP socket gets a copy of every ICMP message of the host;
    // with many probes at once, or other pingers, the others' replies would
    // crowd this one out.
    bool restrictTo(std::uint32_t destination, std::uint16_t identifier) override
    {
        icmp_filter filter {};
        filter.data = ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH));
        if (!check(::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter)))
            return false;
        if (!attachIdentifierFilter(identifier))
            return false;
        return connectTo(destination);
    }

protected:
    long readDatagram(void *buffer, std::size_t size, sockaddr_in *from,
                      std::int64_t *arrival) override
    {
        return long(receiveInto(buffer, size, from, arrival));
    }

    bool isOwnRequest(const unsigned char *quoted) const override
    {
        return sentWholeHeader() && quoted[icmpTypeOffset] == EchoRequestType
            && std::memcmp(quoted + icmpIdentifierOffset, sentRequest() + icmpIdentifierOffset, 4)
            == 0;
    }

private:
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
    // sources carrying this socket's identifier would still come through;
    // receiving drops them.
    bool restrictTo(std::uint32_t destination, std::uint16_t) override
    {
        return connectTo(destination);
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
        writeIpv4Header(datagram, std::size_t(length), from->sin_addr.s_addr, localAddress());
        return long(ipv4HeaderSize + std::size_t(length));
    }

    bool isOwnRequest(const unsigned char *quoted) const override
    {
        return sentWholeHeader() && quoted[icmpTypeOffset] == EchoRequestType
            && std::memcmp(quoted + icmpIdentifierOffset, localPort(), 2) == 0
            && std::memcmp(quoted + icmpSequenceOffset, sentRequest() + icmpSequenceOffset, 2)
            == 0;
    }

private:
    // Gives the worker back the identifier it wrote, with the checksum the
    // message would then have carried (the kernel checked the original).
    void restoreIdentifier(unsigned char *message, std::size_t length) const
    {
        if (!sentWholeHeader() || length < icmpHeaderSize
            || std::memcmp(message + icmpIdentifierOffset, localPort(), 2) != 0)
            return;
        std::memcpy(message + icmpIdentifierOffset, sentRequest() + icmpIdentifierOffset, 2);
        storeIcmpChecksum(message, int(length));
    }
};

class LinuxPlatform final : public Platform
{
public:
    int startup() override { return 0; }
    void cleanup() override {}

    std::unique_ptr<Socket> openSocket(int *error) override
    {
        const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw >= 0)
            return std::make_unique<RawSocket>(raw);
        *error = errno;
        if (!isPermissionError(*error))
            return nullptr;
        const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (datagram >= 0)
            return std::make_unique<DatagramSocket>(datagram);
        // Refused both ways: report the raw socket's refusal.
        if (isPermissionError(errno))
            accessRefused = true;
        else
            *error = errno;
        return nullptr;
    }

    const char *takeAccessHint() override
    {
        if (!accessRefused || hintGiven.exchange(true))
            return nullptr;
        return accessHint;
    }

    int invalidArgumentError() const override { return EINVAL; }

    std::int64_t counter() override { return monotonicNs(); }

    std::int64_t frequency() override { return nanosecondsPerSecond; }

private:
    std::atomic<bool> accessRefused { false };
    std::atomic<bool> hintGiven { false };
};

} // namespace

Platform &Platform::system()
{
    static LinuxPlatform platform;
    return platform;
}

} // namespace icmp
