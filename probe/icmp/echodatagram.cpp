// SPDX-License-Identifier: MIT
#include "probe/icmp/echodatagram.h"

#include <cstring>

#include "probe/icmp/checksum.h"
#include "probe/icmp/wire.h"

namespace icmp {

std::size_t writeEchoReplyDatagram(unsigned char *datagram, std::size_t capacity,
                                   const unsigned char *request, std::uint32_t source,
                                   std::uint32_t destination, const void *data,
                                   std::size_t dataSize, unsigned char ttl)
{
    const std::size_t messageLength = icmpHeaderSize + dataSize;
    if (ipv4HeaderSize + messageLength > capacity)
        return 0;
    unsigned char *message = datagram + ipv4HeaderSize;
    // Brings the identifier and sequence number over, by which the reply is matched to its
    // request; the type, code and checksum copied along are replaced below.
    std::memcpy(message, request, icmpHeaderSize);
    message[icmpTypeOffset] = EchoReplyType;
    message[icmpCodeOffset] = 0;
    if (dataSize > 0)
        std::memcpy(message + icmpHeaderSize, data, dataSize);
    // Must follow the data and the header fields, since the checksum covers them all.
    storeIcmpChecksum(message, int(messageLength));
    writeIpv4Header(datagram, messageLength, source, destination);
    // writeIpv4Header() is not given the TTL, so the caller's value goes in after it.
    datagram[ipv4TtlOffset] = ttl;
    return ipv4HeaderSize + messageLength;
}

std::size_t writeUnreachableDatagram(unsigned char *datagram, std::size_t capacity,
                                     unsigned char code, const unsigned char *request,
                                     std::size_t requestSize, std::uint32_t reporter,
                                     std::uint32_t local, std::uint32_t target)
{
    // Without IPv4 options that is 8 + 20 + 8 = 36 bytes, and 56 for the whole datagram, whatever
    // the size of the request.
    const std::size_t messageLength = icmpHeaderSize + ipv4HeaderSize + icmpHeaderSize;
    if (ipv4HeaderSize + messageLength > capacity)
        return 0;
    unsigned char *message = datagram + ipv4HeaderSize;
    // Also clears the four bytes after the checksum field, which this function leaves at zero and
    // the checksum includes.
    std::memset(message, 0, icmpHeaderSize);
    message[icmpTypeOffset] = DestinationUnreachableType;
    message[icmpCodeOffset] = code;
    unsigned char *quoted = message + icmpHeaderSize;
    // The quoted header runs from local to target and is given the full requestSize, though only
    // the request's first eight bytes follow it.
    writeIpv4Header(quoted, requestSize, local, target);
    std::memcpy(quoted + ipv4HeaderSize, request, icmpHeaderSize);
    storeIcmpChecksum(message, int(messageLength));
    // The outer header goes the other way, from whoever reported the error back to local.
    writeIpv4Header(datagram, messageLength, reporter, local);
    return ipv4HeaderSize + messageLength;
}

} // namespace icmp
