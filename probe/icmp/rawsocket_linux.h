// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_RAWSOCKET_LINUX_H
#define ZENTIRO_RAWSOCKET_LINUX_H

#include <cstddef>
#include <cstdint>

#include "probe/icmp/crowdedidentifiers_linux.h"
#include "probe/icmp/icmpsocket_linux.h"

namespace icmp {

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
    bool restrictTo(std::uint32_t destination, std::uint16_t identifier) override;

protected:
    long readDatagram(void *buffer, std::size_t size, sockaddr_in *from,
                      std::int64_t *arrival) override;
    bool isOwnRequest(const unsigned char *quoted) override;

private:
    // An echo reply to another pinger: what the filter keeps away.
    bool isForeignReply(const unsigned char *datagram, std::size_t length) const;
    // Echo replies pass only with this probe's identifier; the kernel then
    // drops other pingers' replies before they reach the socket.
    bool attachIdentifierFilter(std::uint16_t identifier);

    CrowdedIdentifiers &crowded;
    std::uint16_t ownIdentifier = 0;
};

} // namespace icmp

#endif // ZENTIRO_RAWSOCKET_LINUX_H
