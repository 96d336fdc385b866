// SPDX-License-Identifier: MIT
// The unprivileged ICMP datagram socket on Linux, made to read like a raw one.
#include "probe/icmp/datagramsocket_linux.h"

#include <cerrno>
#include <cstring>

#include "probe/icmp/checksum.h"

namespace icmp {

long DatagramSocket::readDatagram(void *buffer, std::size_t size, sockaddr_in *from,
                                  std::int64_t *arrival)
{
    if (size <= ipv4HeaderSize) {
        errno = EINVAL;
        return -1;
    }
    unsigned char *datagram = static_cast<unsigned char *>(buffer);
    unsigned char *message = datagram + ipv4HeaderSize;
    const ssize_t length = receiveInto(message, size - ipv4HeaderSize, from, arrival);
    if (length < 0)
        return -1;
    restoreIdentifier(message, std::size_t(length));
    // Bound to no address, the socket has none to put as the destination;
    // nothing reads that field.
    writeIpv4Header(datagram, std::size_t(length), from->sin_addr.s_addr, 0);
    return long(ipv4HeaderSize + std::size_t(length));
}

bool DatagramSocket::isOwnRequest(const unsigned char *quoted)
{
    return sentWholeHeader() && quoted[icmpTypeOffset] == EchoRequestType
        && std::memcmp(quoted + icmpSequenceOffset, sentRequest() + icmpSequenceOffset, 2)
        == 0;
}

void DatagramSocket::restoreIdentifier(unsigned char *message, std::size_t length)
{
    if (!sentWholeHeader() || length < icmpHeaderSize)
        return;
    std::memcpy(message + icmpIdentifierOffset, sentRequest() + icmpIdentifierOffset, 2);
    storeIcmpChecksum(message, int(length));
}

} // namespace icmp
