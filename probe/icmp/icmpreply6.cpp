// SPDX-License-Identifier: MIT
#include "probe/icmp/icmpreply6.h"

#include <cstring>

#include "probe/icmp/wire.h"
#include "probe/icmp/wire6.h"

namespace icmp {
namespace {

// Only compares; the caller must have made sure that the eight bytes of the echo header are there.
bool carriesId6(const unsigned char *message, EchoRequestId request)
{
    return readLittleEndian16(message + icmpIdentifierOffset) == request.identifier
        && readLittleEndian16(message + icmpSequenceOffset) == request.sequence;
}

// As for IPv4: only an unreachable quoting this probe's own request answers it.
bool quotesRequest6(const unsigned char *message, std::size_t length, EchoRequestId request)
{
    // The IPv6 header has a fixed size, so unlike for IPv4 this one check covers every read below:
    // 8 + 40 + 8 = 56 bytes.
    if (length < icmpHeaderSize + ipv6HeaderSize + icmpHeaderSize)
        return false;
    const unsigned char *quoted = message + icmpHeaderSize;
    // The echo request is looked for directly behind the fixed header. A quoted packet whose next
    // header is anything else, an extension header included, does not count as this probe's.
    if (quoted[ipv6NextHeaderOffset] != icmpv6Protocol)
        return false;
    const unsigned char *quotedRequest = quoted + ipv6HeaderSize;
    return quotedRequest[icmpTypeOffset] == Echo6RequestType && carriesId6(quotedRequest, request);
}

} // namespace

void writeEchoRequest6(unsigned char *request, std::size_t size, EchoRequestId id)
{
    // Also leaves the checksum field zero, which nothing below fills in.
    std::memset(request, 0, size);
    request[icmpTypeOffset] = Echo6RequestType;
    writeLittleEndian16(request + icmpIdentifierOffset, id.identifier);
    writeLittleEndian16(request + icmpSequenceOffset, id.sequence);
}

ReplyKind classifyReply6(const unsigned char *message, std::size_t length,
                         const Ipv6Address &source, const Ipv6Address &destination,
                         EchoRequestId request)
{
    if (std::memcmp(source.bytes, destination.bytes, ipv6AddressSize) != 0)
        return ReplyKind::WrongSource;
    // The type, code, identifier and sequence number all lie in the first eight bytes, so no later
    // read needs its own check except those of the quoted packet, which quotesRequest6() makes.
    if (length < icmpHeaderSize)
        return ReplyKind::TooSmall;
    if (message[icmpTypeOffset] == Destination6UnreachableType)
        return quotesRequest6(message, length, request) ? ReplyKind::Unreachable
                                                       : ReplyKind::OtherType;
    if (message[icmpTypeOffset] != Echo6ReplyType)
        return ReplyKind::OtherType;
    if (message[icmpCodeOffset] != 0 || !carriesId6(message, request))
        return ReplyKind::Mismatch;
    return ReplyKind::Match;
}

std::size_t writeUnreachable6(unsigned char *message, std::size_t capacity, unsigned char code,
                              const unsigned char *request, std::size_t requestSize,
                              const Ipv6Address &local, const Ipv6Address &target)
{
    // Exactly the least that quotesRequest6() accepts, so a message built here from the probe's
    // own echo request is classified as Unreachable when its source is the destination.
    const std::size_t length = icmpHeaderSize + ipv6HeaderSize + icmpHeaderSize;
    if (capacity < length)
        return 0;
    std::memset(message, 0, length);
    message[icmpTypeOffset] = Destination6UnreachableType;
    message[icmpCodeOffset] = code;
    unsigned char *header = message + icmpHeaderSize;
    header[0] = 0x60; // version 6
    // The payload length is in network order, high byte first, and gives the size of the whole
    // request although only eight bytes of it are quoted: 1032 bytes (0x0408) are stored as 0x04,
    // 0x08.
    header[ipv6PayloadLengthOffset] = static_cast<unsigned char>((requestSize >> 8) & 0xFF);
    header[ipv6PayloadLengthOffset + 1] = static_cast<unsigned char>(requestSize & 0xFF);
    header[ipv6NextHeaderOffset] = icmpv6Protocol;
    header[ipv6HopLimitOffset] = ipv6DefaultHopLimit;
    // The quoted packet is the request on its way out, so it runs from local to target, opposite
    // to the unreachable itself.
    std::memcpy(header + ipv6SourceOffset, local.bytes, ipv6AddressSize);
    std::memcpy(header + ipv6DestinationOffset, target.bytes, ipv6AddressSize);
    // Copies eight bytes whatever requestSize says, so request must hold at least that many. They
    // include the identifier and sequence number by which the probe recognises its own request.
    std::memcpy(header + ipv6HeaderSize, request, icmpHeaderSize);
    return length;
}

} // namespace icmp
