// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMP6SOCKET_LINUX_H
#define ZENTIRO_ICMP6SOCKET_LINUX_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "probe/icmp/icmpplatform.h"
#include "probe/icmp/stampedsocket_linux.h"
#include "probe/icmp/wire.h"
#include "probe/icmp/wire6.h"

namespace icmp {

// An ICMPv6 socket on Linux, of either kind. The unprivileged datagram
// socket (net.ipv4.ping_group_range governs it too) puts its own identifier
// into each request and hands over only the replies carrying it; the raw one
// sees every ICMPv6 message the filter lets through, with the identifier
// written. Neither shows the IPv6 header, and the kernel computes and checks
// the checksum for both. ICMPv6 errors from the peer about the request come
// from the error queue as the unreachables a raw socket would have shown.
class Icmp6Socket final : public Socket6
{
public:
    enum class Kind { Datagram, Raw };

    Icmp6Socket(int fd, Kind kind);
    ~Icmp6Socket() override;

    bool restrictTo(const Ipv6Address &destination, std::uint16_t identifier) override;
    bool send(const void *data, std::size_t size, const Ipv6Address &destination) override;
    std::int64_t departure() override;
    Received receive(void *buffer, std::size_t size, int milliseconds) override;
    int lastError() const override { return io.error; }
    void interrupt() override;

private:
    enum class Read { Message, Again, Failed };
    enum class Queued { Nothing, Other, Unreachable };
    static constexpr unsigned noUnreachable = 0x100;

    Received fail(int number);
    Read readOne(void *buffer, std::size_t size, Received *received);
    // An echo reply carrying another identifier than the request's.
    bool isForeignReply(const unsigned char *message, std::size_t length) const;
    bool isOwnRequest(const unsigned char *quoted, std::size_t length) const;
    Queued readQueuedError();
    unsigned unreachableCodeOf(msghdr &message) const;
    bool discardQueued();
    Ipv6Address localAddress() const;
    Received takeUnreachable(void *buffer, std::size_t size);

    StampedSocket io;
    const int fd;
    const Kind kind;
    Ipv6Address peer;
    unsigned char unreachable[2 * icmpHeaderSize + ipv6HeaderSize] = {};
    std::size_t unreachableLength = 0;
};

} // namespace icmp

#endif // ZENTIRO_ICMP6SOCKET_LINUX_H
