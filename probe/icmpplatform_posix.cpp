// Raw ICMP sockets and the monotonic clock on POSIX systems.
#include "probe/icmpplatform.h"

#include <cerrno>
#include <ctime>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/icmp.h>
#endif

namespace icmp {
namespace {

sockaddr_in socketAddress(std::uint32_t address)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    return result;
}

class RawSocket final : public Socket
{
public:
    explicit RawSocket(int fd) : fd(fd) {}
    ~RawSocket() override { ::close(fd); }

    bool setReceiveTimeout(int milliseconds) override
    {
        timeval timeout {};
        timeout.tv_sec = milliseconds / 1000;
        timeout.tv_usec = (milliseconds % 1000) * 1000;
        return check(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout));
    }

    bool restrictTo(std::uint32_t destination) override
    {
#ifdef __linux__
        // Every raw ICMP socket gets a copy of every ICMP message of the host;
        // with many probes at once the others' replies would crowd this one out.
        icmp_filter filter {};
        filter.data = ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH));
        if (!check(::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter)))
            return false;
        const sockaddr_in address = socketAddress(destination);
        int result;
        do {
            result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        } while (result < 0 && errno == EINTR);
        if (!check(result))
            return false;
        // Drop what arrived before the filter was in place.
        char discard[64];
        for (;;) {
            const ssize_t length = ::recv(fd, discard, sizeof discard, MSG_DONTWAIT);
            if (length >= 0 || errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            return check(-1);
        }
#else
        (void)destination;
        return true;
#endif
    }

    bool send(const void *data, std::size_t size, std::uint32_t destination) override
    {
        const sockaddr_in address = socketAddress(destination);
        ssize_t result;
        do {
            result = ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr *>(&address),
                              sizeof address);
        } while (result < 0 && errno == EINTR);
        return check(result < 0 ? -1 : 0);
    }

    WaitResult waitReadable(int milliseconds) override
    {
        pollfd entry {};
        entry.fd = fd;
        entry.events = POLLIN;
        int result;
        do {
            result = ::poll(&entry, 1, milliseconds);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            check(-1);
            return WaitResult::Failed;
        }
        // An error pending on the socket is reported by the receive that follows.
        return result == 0 ? WaitResult::TimedOut : WaitResult::Readable;
    }

    long receive(void *buffer, std::size_t size, std::uint32_t *source) override
    {
        sockaddr_in from {};
        socklen_t fromLength = sizeof from;
        ssize_t result;
        do {
            fromLength = sizeof from;
            result = ::recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr *>(&from),
                                &fromLength);
        } while (result < 0 && errno == EINTR);
        if (result < 0) {
            check(-1);
            return -1;
        }
        *source = from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
        return static_cast<long>(result);
    }

    int lastError() const override { return error; }

private:
    bool check(int result)
    {
        if (result < 0) {
            error = errno;
            return false;
        }
        return true;
    }

    const int fd;
    int error = 0;
};

class PosixPlatform final : public Platform
{
public:
    int startup() override { return 0; }
    void cleanup() override {}

    std::unique_ptr<Socket> openSocket(int *error) override
    {
        const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd < 0) {
            *error = errno;
            return nullptr;
        }
        return std::make_unique<RawSocket>(fd);
    }

    int invalidArgumentError() const override { return EINVAL; }

    std::int64_t counter() override
    {
        timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    std::int64_t frequency() override { return 1000000000; }
};

} // namespace

Platform &Platform::system()
{
    static PosixPlatform platform;
    return platform;
}

} // namespace icmp
