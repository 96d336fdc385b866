// SPDX-License-Identifier: MIT
// The raw ICMP socket on Linux, for where the datagram socket is refused.
#include "probe/icmp/rawsocket_linux.h"

#include <cerrno>
#include <cstring>

#include <linux/filter.h>
#include <linux/icmp.h>

namespace icmp {

bool RawSocket::restrictTo(std::uint32_t destination, std::uint16_t identifier)
{
    icmp_filter filter {};
    filter.data = ~((1U << ICMP_ECHOREPLY) | (1U << ICMP_DEST_UNREACH));
    if (!check(::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter)))
        return false;
    if (crowded.contains(identifier) && !attachIdentifierFilter(identifier))
        return false;
    ownIdentifier = identifier;
    // Until connected it saw every ICMP message of the host.
    return connectTo(destination) && discardQueued();
}

long RawSocket::readDatagram(void *buffer, std::size_t size, sockaddr_in *from, std::int64_t *arrival)
{
    const ssize_t length = receiveInto(buffer, size, from, arrival);
    if (length > 0 && isForeignReply(static_cast<const unsigned char *>(buffer), std::size_t(length))) {
        crowded.mark(ownIdentifier);
        errno = EAGAIN;
        return -1;
    }
    return long(length);
}

bool RawSocket::isOwnRequest(const unsigned char *quoted)
{
    return sentWholeHeader() && quoted[icmpTypeOffset] == EchoRequestType
        && std::memcmp(quoted + icmpIdentifierOffset, sentRequest() + icmpIdentifierOffset, 4)
        == 0;
}

bool RawSocket::isForeignReply(const unsigned char *datagram, std::size_t length) const
{
    const std::size_t header = ipv4HeaderLength(datagram);
    return sentWholeHeader() && length >= header + icmpHeaderSize
        && datagram[header + icmpTypeOffset] == EchoReplyType
        && std::memcmp(datagram + header + icmpIdentifierOffset,
                       sentRequest() + icmpIdentifierOffset, 2)
        != 0;
}

bool RawSocket::attachIdentifierFilter(std::uint16_t identifier)
{
    // The filter loads the field as a big-endian word; the request holds
    // it little-endian.
    const std::uint32_t onWire = std::uint32_t((identifier & 0xFF) << 8 | identifier >> 8);
    sock_filter code[] = {
        BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),                     // X = IPv4 header length
        BPF_STMT(BPF_LD | BPF_B | BPF_IND, icmpTypeOffset),         // A = ICMP type
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, EchoReplyType, 0, 3),   // not a reply: keep
        BPF_STMT(BPF_LD | BPF_H | BPF_IND, icmpIdentifierOffset),   // A = identifier
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, onWire, 1, 0),          // ours: keep
        BPF_STMT(BPF_RET | BPF_K, 0),                               // drop
        BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFU),                     // keep it whole
    };
    sock_fprog program { static_cast<unsigned short>(sizeof code / sizeof code[0]), code };
    return check(::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program));
}

} // namespace icmp
