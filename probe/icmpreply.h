#ifndef ZENTIRO_ICMPREPLY_H
#define ZENTIRO_ICMPREPLY_H

#include <cstddef>
#include <cstdint>

namespace icmp {

// What a received IPv4 datagram means to a probe waiting for its echo reply.
enum class ReplyKind {
    WrongSource, // from another address than the probe's destination
    TooSmall,    // shorter than its header length plus 8
    Unreachable, // destination unreachable (type 3) from the destination
    OtherType,   // any other ICMP type but echo reply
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

// Reads no byte at or past length; source and destination are in network order.
ReplyKind classifyReply(const unsigned char *datagram, std::size_t length, std::uint32_t source,
                        std::uint32_t destination, EchoRequestId request);

} // namespace icmp

#endif // ZENTIRO_ICMPREPLY_H
