/*
 * Decides whether a datagram answers a given probe by a chain of checks, the first that applies
 * naming the result. The sender and the length are checked before the ICMP bytes are read, and the
 * identifier and sequence only once the type is echo reply.
 */
#include "probe/icmpreply.h"

namespace icmp {
namespace {

constexpr unsigned char echoReply = 0;
constexpr unsigned char destinationUnreachable = 3;

std::uint16_t littleEndian16(const unsigned char *bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace

ReplyKind classifyReply(const unsigned char *datagram, std::size_t length, std::uint32_t source,
                        std::uint32_t destination, EchoRequestId request)
{
    if (source != destination)
        return ReplyKind::WrongSource;
    if (length == 0)
        return ReplyKind::TooSmall;
    const std::size_t headerLength = std::size_t(datagram[0] & 0x0F) * 4;
    // A first byte of 0x45 gives 5 * 4 = 20 header bytes, so 28 are needed; the 8 cover every
    // message byte read below.
    if (headerLength + 8 > length)
        return ReplyKind::TooSmall;
    const unsigned char *message = datagram + headerLength;
    if (message[0] == destinationUnreachable)
        return ReplyKind::Unreachable;
    if (message[0] != echoReply)
        return ReplyKind::OtherType;
    if (message[1] != 0 || littleEndian16(message + 4) != request.identifier
        || littleEndian16(message + 6) != request.sequence)
        return ReplyKind::Mismatch;
    return ReplyKind::Match;
}

} // namespace icmp
