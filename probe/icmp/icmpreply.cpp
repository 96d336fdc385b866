// SPDX-License-Identifier: MIT
#include "probe/icmp/icmpreply.h"

#include <cstring>

#include "probe/icmp/checksum.h"
#include "probe/icmp/wire.h"

namespace icmp {
namespace {

// Reads both fields with the byte order writeEchoRequest() writes them in, so the comparison holds
// on any host. The fields end at byte 8 of the message, so callers check that many bytes are there
// first.
bool carriesId(const unsigned char *message, EchoRequestId request)
{
    return readLittleEndian16(message + icmpIdentifierOffset) == request.identifier
        && readLittleEndian16(message + icmpSequenceOffset) == request.sequence;
}

// An unreachable answers this probe only when it quotes the probe's own
// request: an ICMP echo request with its identifier and sequence number.
// Other traffic to the same host (UDP to a closed port, another pinger) draws
// unreachables too.
bool quotesRequest(const unsigned char *message, std::size_t length, EchoRequestId request)
{
    // The smallest possible IPv4 header has to be present before its length and protocol are read
    // below.
    if (length < icmpHeaderSize + ipv4HeaderSize)
        return false;
    const unsigned char *quoted = message + icmpHeaderSize;
    const std::size_t quotedHeader = ipv4HeaderLength(quoted);
    // The quoted header may carry options, so the room needed is worked out again from its real
    // length: with a 24-byte header, 8 + 24 + 8 = 40 bytes must have arrived.
    if (quotedHeader < ipv4HeaderSize || quoted[ipv4ProtocolOffset] != icmpProtocol
        || icmpHeaderSize + quotedHeader + icmpHeaderSize > length)
        return false;
    const unsigned char *quotedRequest = quoted + quotedHeader;
    return quotedRequest[icmpTypeOffset] == EchoRequestType && carriesId(quotedRequest, request);
}

} // namespace

void writeEchoRequest(unsigned char *request, std::size_t size, EchoRequestId id)
{
    std::memset(request, 0, size);
    request[icmpTypeOffset] = EchoRequestType;
    writeLittleEndian16(request + icmpIdentifierOffset, id.identifier);
    writeLittleEndian16(request + icmpSequenceOffset, id.sequence);
    // Comes last because the checksum covers the type, identifier and sequence number stored
    // above.
    storeIcmpChecksum(request, int(size));
}

ReplyKind classifyReply(const unsigned char *datagram, std::size_t length, std::uint32_t source,
                        std::uint32_t destination, EchoRequestId request)
{
    if (source != destination)
        return ReplyKind::WrongSource;
    // The header length is read from the datagram itself, so an empty one has to be turned away
    // first.
    if (length == 0)
        return ReplyKind::TooSmall;
    const std::size_t headerLength = ipv4HeaderLength(datagram);
    if (headerLength + icmpHeaderSize > length)
        return ReplyKind::TooSmall;
    const unsigned char *message = datagram + headerLength;
    const std::size_t messageLength = length - headerLength;
    // Summing an intact message together with its stored checksum gives zero. This runs before any
    // field is interpreted, so a damaged message is never reported as another type or as a
    // mismatch.
    if (checksum(message, int(messageLength)) != 0)
        return ReplyKind::BadChecksum;
    if (message[icmpTypeOffset] == DestinationUnreachableType)
        return quotesRequest(message, messageLength, request) ? ReplyKind::Unreachable
                                                              : ReplyKind::OtherType;
    if (message[icmpTypeOffset] != EchoReplyType)
        return ReplyKind::OtherType;
    if (message[icmpCodeOffset] != 0 || !carriesId(message, request))
        return ReplyKind::Mismatch;
    return ReplyKind::Match;
}

} // namespace icmp
