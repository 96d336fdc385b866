// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMPREPLY_H
#define ZENTIRO_ICMPREPLY_H

#include <cstddef>
#include <cstdint>

namespace icmp {

// What a received IPv4 datagram means to a probe waiting for its echo reply.
enum class ReplyKind {
    WrongSource, // from another address than the probe's destination
    TooSmall,    // shorter than its header length plus 8
    BadChecksum, // the ICMP message is damaged or forged
    Unreachable, // destination unreachable from the destination, quoting this probe's request
    OtherType,   // any other ICMP message but an echo reply, foreign unreachables included
    Mismatch,    // echo reply with another code, identifier or sequence number
    Match,       // the reply to this probe
};

// The request's identifier and sequence number, as the 16-bit values stored
// little-endian at offsets 4 and 6 of the echo request.
struct EchoRequestId
{
    std::uint16_t identifier;
    std::uint16_t sequence;
};

// An echo request of size bytes (at least 8): zeroes, type 8, the identifier
// and sequence number little-endian, and the checksum.
void writeEchoRequest(unsigned char *request, std::size_t size, EchoRequestId id);

// Reads no byte at or past length; source and destination are in network order.
ReplyKind classifyReply(const unsigned char *datagram, std::size_t length, std::uint32_t source,
                        std::uint32_t destination, EchoRequestId request);

} // namespace icmp

#endif // ZENTIRO_ICMPREPLY_H
