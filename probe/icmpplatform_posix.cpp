// ICMP sockets and the monotonic clock on POSIX systems: a raw socket where
// the process may open one, on Linux else the unprivileged datagram socket.
#include "probe/icmpplatform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/errqueue.h>
#include <linux/icmp.h>
#endif

namespace icmp {
namespace {

constexpr std::size_t ipv4HeaderSize = 20;
constexpr std::size_t echoHeaderSize = 8;
constexpr unsigned char icmpProtocol = 1;
constexpr unsigned char destinationUnreachable = 3;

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
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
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

#ifdef __linux__
bool isPermissionError(int error)
{
    return error == EPERM || error == EACCES;
}
#endif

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
#ifdef ENONET
    case ENONET:
#endif
    case EPROTO:
        return true;
    default:
        return false;
    }
}

// The plain IPv4 header a raw socket delivers in front of an ICMP message.
void writeIpv4Header(unsigned char *header, std::size_t messageLength, std::uint32_t source,
                     std::uint32_t destination)
{
    const std::size_t total = std::min<std::size_t>(ipv4HeaderSize + messageLength, 0xFFFF);
    std::memset(header, 0, ipv4HeaderSize);
    header[0] = 0x45;
    header[2] = static_cast<unsigned char>(total >> 8);
    header[3] = static_cast<unsigned char>(total & 0xFF);
    header[9] = icmpProtocol;
    std::memcpy(header + 12, &source, 4);
    std::memcpy(header + 16, &destination, 4);
}

// What both kinds of socket share: sending, waiting and receiving, and ICMP
// errors reported as socket errors turned back into the datagrams they were.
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
        ssize_t result;
        do {
            result = ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr *>(&address),
                              sizeof address);
        } while (result < 0 && errno == EINTR);
        if (!check(result < 0 ? -1 : 0))
            return false;
        requestSize = size;
        requestLength = std::min(size, sizeof request);
        std::memcpy(request, data, requestLength);
        // Only now is the local end settled for certain.
        sockaddr_in name {};
        socklen_t nameLength = sizeof name;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&name), &nameLength) == 0
            && name.sin_family == AF_INET) {
            local = name.sin_addr.s_addr;
            std::memcpy(localPort, &name.sin_port, sizeof localPort);
        }
        return true;
    }

    void interrupt() override
    {
        interrupted = true;
        // Wakes a poll() on the socket in another thread.
        ::shutdown(fd, SHUT_RDWR);
    }

    WaitResult waitReadable(int milliseconds) override
    {
        if (interrupted)
            return WaitResult::Failed;
        if (unreachableLength > 0 || pendingFailure != 0)
            return WaitResult::Readable;
        const std::int64_t deadline = monotonicNs() + std::int64_t(milliseconds) * 1000000;
        for (;;) {
            const std::int64_t remainingNs = std::max<std::int64_t>(deadline - monotonicNs(), 0);
            pollfd entry {};
            entry.fd = fd;
            entry.events = POLLIN;
            const int result = ::poll(&entry, 1, int((remainingNs + 999999) / 1000000));
            if (result < 0) {
                if (errno == EINTR)
                    continue;
                check(-1);
                return WaitResult::Failed;
            }
            if (result == 0)
                return WaitResult::TimedOut;
            if (interrupted)
                return WaitResult::Failed;
            if (nextIsWanted())
                return WaitResult::Readable;
            if (monotonicNs() >= deadline)
                return WaitResult::TimedOut;
        }
    }

    long receive(void *buffer, std::size_t size, std::uint32_t *source) override
    {
        for (;;) {
            if (pendingFailure != 0) {
                error = pendingFailure;
                pendingFailure = 0;
                return -1;
            }
            arrival = 0;
            if (unreachableLength > 0) {
                const std::size_t length = std::min(size, unreachableLength);
                std::memcpy(buffer, unreachable, length);
                unreachableLength = 0;
                *source = peer;
                return long(length);
            }
            sockaddr_in from {};
            const long length = readDatagram(buffer, size, &from);
            if (length == 0) {
                // Nothing but a shut-down socket reads an empty datagram.
                error = ESHUTDOWN;
                return -1;
            }
            if (length > 0) {
                if (!isFromPeer(from))
                    continue;
                *source = from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
                return length;
            }
            if (errno == EINTR)
                continue;
            if (isIcmpError(errno)) {
                takeQueuedError();
                continue;
            }
            check(-1);
            return -1;
        }
    }

    int lastError() const override { return error; }

    std::int64_t arrivalTime() const override { return arrival; }

protected:
    explicit IcmpSocket(int fd) : fd(fd)
    {
#ifdef __linux__
        // The kernel's own note of when each datagram arrived; the latency is
        // then not lengthened by the time this thread takes to wake up.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
#endif
    }

    // One datagram as a raw socket shows it, header included; -1 with errno.
    virtual long readDatagram(void *buffer, std::size_t size, sockaddr_in *from) = 0;

    // One datagram into buffer, noting when it arrived; -1 with errno.
    ssize_t receiveInto(void *buffer, std::size_t size, sockaddr_in *from)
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
        const ssize_t length = ::recvmsg(fd, &message, 0);
        if (length < 0)
            return -1;
#ifdef __linux__
        for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
            if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPNS
                && entry->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
                timespec stamp;
                std::memcpy(&stamp, CMSG_DATA(entry), sizeof stamp);
                // The stamp is on the wall clock; move it to the monotonic one.
                const std::int64_t age = clockNs(CLOCK_REALTIME) - nanoseconds(stamp);
                arrival = monotonicNs() - age;
            }
        }
#endif
        return length;
    }

    bool check(int result)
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
#ifdef __linux__
        const int on = 1;
        if (!check(::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on)))
            return false;
#endif
        const sockaddr_in address = socketAddress(destination);
        int result;
        do {
            result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        } while (result < 0 && errno == EINTR);
        if (!check(result))
            return false;
        peer = destination;
        while (takeQueuedError())
            unreachableLength = 0;
        char discard[64];
        for (;;) {
            const ssize_t length = ::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
            if (length == 0) {
                errno = ESHUTDOWN;
                return check(-1);
            }
            if (length > 0 || errno == EINTR || isIcmpError(errno))
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            return check(-1);
        }
    }

    const int fd;
    std::uint32_t peer = 0;  // set once connected
    std::uint32_t local = 0; // address of this end, known after a send
    unsigned char localPort[2] = {};
    unsigned char request[echoHeaderSize] = {}; // start of the last request sent
    std::size_t requestLength = 0;
    std::size_t requestSize = 0;

private:
    bool isFromPeer(const sockaddr_in &from) const
    {
        return peer == 0 || (from.sin_family == AF_INET && from.sin_addr.s_addr == peer);
    }

    // True when the next receive() has something for the worker: a datagram
    // from the peer, an error in its place, or a failure. Drops the rest.
    bool nextIsWanted()
    {
        for (;;) {
            if (takeQueuedError())
                return true;
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            char head;
            const ssize_t length = ::recvfrom(fd, &head, 1, MSG_PEEK | MSG_DONTWAIT,
                                              reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (length == 0) {
                pendingFailure = ESHUTDOWN;
                return true;
            }
            if (length > 0) {
                if (isFromPeer(from))
                    return true;
                ::recv(fd, &head, 1, MSG_DONTWAIT);
                continue;
            }
            if (errno == EINTR || isIcmpError(errno))
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return false;
            pendingFailure = errno;
            return true;
        }
    }

    // Reads the error queue until it holds an error that a raw socket would
    // have shown as a datagram: destination unreachable from the peer. That
    // one waits in `unreachable`; the rest would not have passed the filter.
    bool takeQueuedError()
    {
#ifdef __linux__
        for (;;) {
            unsigned char payload[64];
            iovec part { payload, sizeof payload };
            alignas(cmsghdr) unsigned char control[256];
            msghdr message {};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry;
                 entry = CMSG_NXTHDR(&message, entry)) {
                if (entry->cmsg_level != SOL_IP || entry->cmsg_type != IP_RECVERR
                    || entry->cmsg_len < CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in)))
                    continue;
                sock_extended_err report;
                sockaddr_in offender;
                std::memcpy(&report, CMSG_DATA(entry), sizeof report);
                std::memcpy(&offender, CMSG_DATA(entry) + sizeof report, sizeof offender);
                if (report.ee_origin == SO_EE_ORIGIN_ICMP
                    && report.ee_type == destinationUnreachable && offender.sin_family == AF_INET
                    && peer != 0 && offender.sin_addr.s_addr == peer) {
                    buildUnreachable(report.ee_code);
                    return true;
                }
            }
        }
#else
        return false;
#endif
    }

    // The message as the peer sent it: quoting our request's header and
    // first eight bytes.
    void buildUnreachable(unsigned char code)
    {
        unsigned char *message = unreachable + ipv4HeaderSize;
        std::memset(message, 0, echoHeaderSize);
        message[0] = destinationUnreachable;
        message[1] = code;
        unsigned char *quoted = message + echoHeaderSize;
        writeIpv4Header(quoted, requestSize, local, peer);
        std::memcpy(quoted + ipv4HeaderSize, request, requestLength);
        const std::size_t messageLength = echoHeaderSize + ipv4HeaderSize + requestLength;
        writeIpv4Header(unreachable, messageLength, peer, local);
        unreachableLength = ipv4HeaderSize + messageLength;
    }

    int error = 0;
    std::atomic<bool> interrupted { false };
    std::int64_t arrival = 0; // of the datagram last received, 0 if unknown
    int pendingFailure = 0; // a receive failure found while waiting
    unsigned char unreachable[2 * ipv4HeaderSize + 2 * echoHeaderSize] = {};
    std::size_t unreachableLength = 0;
};

// Sees every ICMP message of the host, whole IPv4 datagrams included, and
// carries the identifier the worker wrote.
class RawSocket final : public IcmpSocket
{
public:
    explicit RawSocket(int fd) : IcmpSocket(fd) {}

    bool restrictTo(std::uint32_t destination) override
    {
#ifdef __linux__
        // Every raw ICMP socket gets a copy of every ICMP message of the host;
        // with many probes at once the others' replies would crowd this one out.
        icmp_filter filter {};
        filter.data = ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH));
        if (!check(::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter)))
            return false;
        return connectTo(destination);
#else
        (void)destination;
        return true;
#endif
    }

protected:
    long readDatagram(void *buffer, std::size_t size, sockaddr_in *from) override
    {
        return long(receiveInto(buffer, size, from));
    }
};

#ifdef __linux__
// The unprivileged ICMP socket (net.ipv4.ping_group_range). The kernel puts
// its own identifier, the socket's port, into each request, hands the socket
// only the echo replies carrying it, without their IPv4 header, and reports
// ICMP errors on the socket. readDatagram() and the error queue undo that.
class DatagramSocket final : public IcmpSocket
{
public:
    explicit DatagramSocket(int fd) : IcmpSocket(fd) {}

    // Replies of other sources carrying this socket's identifier would still
    // come through; receiving drops them.
    bool restrictTo(std::uint32_t destination) override { return connectTo(destination); }

protected:
    long readDatagram(void *buffer, std::size_t size, sockaddr_in *from) override
    {
        if (size <= ipv4HeaderSize) {
            errno = EINVAL;
            return -1;
        }
        unsigned char *datagram = static_cast<unsigned char *>(buffer);
        unsigned char *message = datagram + ipv4HeaderSize;
        const ssize_t length = receiveInto(message, size - ipv4HeaderSize, from);
        if (length < 0)
            return -1;
        // Give the worker back the identifier it wrote.
        if (requestLength == echoHeaderSize && length >= 6
            && std::memcmp(message + 4, localPort, sizeof localPort) == 0)
            std::memcpy(message + 4, request + 4, 2);
        writeIpv4Header(datagram, std::size_t(length), from->sin_addr.s_addr, local);
        return long(ipv4HeaderSize + std::size_t(length));
    }
};
#endif

class PosixPlatform final : public Platform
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
#ifdef __linux__
        if (isPermissionError(*error)) {
            const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (datagram >= 0)
                return std::make_unique<DatagramSocket>(datagram);
            // Refused both ways: report the raw socket's refusal.
            if (isPermissionError(errno))
                accessRefused = true;
            else
                *error = errno;
        }
#endif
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

    std::int64_t frequency() override { return 1000000000; }

private:
    std::atomic<bool> accessRefused { false };
    std::atomic<bool> hintGiven { false };
};

} // namespace

Platform &Platform::system()
{
    static PosixPlatform platform;
    return platform;
}

} // namespace icmp
