// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACESOCKET_LINUX_H
#define ZENTIRO_TRACESOCKET_LINUX_H

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>

#include "probe/icmp/traceplatform.h"

namespace icmp {

// A trace's ICMP socket on Linux. The unprivileged datagram socket gets the
// routers' answers on its error queue (IP_RECVERR), the kernel keeping away
// those for other sockets' identifiers; a raw socket, where the datagram
// socket is refused, sees every ICMP message and picks its own by the
// identifier it wrote. The kernel stamps each answer as it arrives.
class TraceSocketLinux final : public TraceSocket
{
public:
    TraceSocketLinux(int fd, bool raw, std::uint16_t identifier);
    ~TraceSocketLinux() override;

    bool send(std::uint32_t destination, int ttl, std::uint16_t sequence,
              std::int64_t *departure) override;
    Wait receive(TraceAnswer *answer, int milliseconds) override;
    int lastError() const override { return error; }

private:
    enum class Read { Answer, Other, Nothing, Failed };

    Read readQueuedError(TraceAnswer *answer);
    Read readDatagram(TraceAnswer *answer);
    // A raw socket's whole IPv4 datagram.
    bool parseRaw(const unsigned char *datagram, std::size_t length, TraceAnswer *answer) const;
    // Whether a quoted request header is one this socket sent.
    bool isOwnRequest(const unsigned char *quoted, std::uint16_t *sequence) const;
    std::int64_t arrivalOf(msghdr &message) const;
    // The identifier the kernel gave the datagram socket, once it sent.
    void learnIdentifier();
    bool fail();

    const int fd;
    const bool raw;
    std::uint16_t identifier; // as it stands in the requests' bytes
    std::uint32_t destination = 0;
    std::int64_t roundStart = 0; // when the first TTL of the round left
    int error = 0;
};

} // namespace icmp

#endif // ZENTIRO_TRACESOCKET_LINUX_H
