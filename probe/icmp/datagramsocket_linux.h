// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_DATAGRAMSOCKET_LINUX_H
#define ZENTIRO_DATAGRAMSOCKET_LINUX_H

#include <cstddef>
#include <cstdint>

#include "probe/icmp/icmpsocket_linux.h"

namespace icmp {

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
                      std::int64_t *arrival) override;
    // The kernel hands a socket only the errors quoting its own identifier.
    bool isOwnRequest(const unsigned char *quoted) override;

private:
    // Gives the worker back the identifier it wrote, with the checksum the
    // message would then have carried (the kernel checked the original).
    // Every reply it hands over carries the socket's own identifier.
    void restoreIdentifier(unsigned char *message, std::size_t length);
};

} // namespace icmp

#endif // ZENTIRO_DATAGRAMSOCKET_LINUX_H
