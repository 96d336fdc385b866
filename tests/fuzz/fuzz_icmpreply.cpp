// SPDX-License-Identifier: MIT
// libFuzzer harness: classifying any received datagram reads only its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "probe/icmp/icmpreply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first 12 bytes choose source, destination, identifier and sequence;
    // the rest is the datagram, copied so that nothing lies past its end.
    if (size < 12)
        return 0;
    std::uint32_t source;
    std::uint32_t destination;
    icmp::EchoRequestId request;
    std::memcpy(&source, data, 4);
    std::memcpy(&destination, data + 4, 4);
    std::memcpy(&request.identifier, data + 8, 2);
    std::memcpy(&request.sequence, data + 10, 2);
    // Mostly from the destination, so the parsing behind the source check runs.
    if (source & 1)
        source = destination;
    const std::vector<unsigned char> datagram(data + 12, data + size);
    const icmp::ReplyKind kind =
        icmp::classifyReply(datagram.data(), datagram.size(), source, destination, request);
    if (int(kind) < int(icmp::ReplyKind::WrongSource) || int(kind) > int(icmp::ReplyKind::Match))
        __builtin_trap();
    return 0;
}
