// SPDX-License-Identifier: MIT
#include "support/icmpdatagrams.h"

#include <cstring>

#include "probe/icmp/checksum.h"
#include "probe/icmp/ipv4text.h"
#include "probe/icmp/wire.h"

namespace IcmpDatagrams {
namespace {
// Builds ICMP messages and wraps them in IPv4 headers for tests. message() lays out header and
// payload and finishes with the checksum; the echo and unreachable builders rest on it or on
// withChecksum(), and datagram() puts the IPv4 header in front. Data is passed and returned by
// value, so callers' arrays stay unchanged.
unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}
} // namespace

std::uint32_t address(const QString &dotted)
{
    std::uint32_t result = 0;
    const auto *text = reinterpret_cast<const char16_t *>(dotted.utf16());
    // A malformed address is a mistake in the test itself, so it ends the program.
    if (icmp::checkAddress(text, std::size_t(dotted.size()), &result) != icmp::AddressVerdict::Valid)
        qFatal("not an IPv4 address: %s", qPrintable(dotted));
    return result;
}

// The message must hold the whole ICMP header, as its length is not checked. Bytes 34 12 read as
// 0x1234.
quint16 identifier(const QByteArray &message)
{
    return icmp::readLittleEndian16(
        reinterpret_cast<const unsigned char *>(message.constData()) + icmp::icmpIdentifierOffset);
}

quint16 sequence(const QByteArray &message)
{
    return icmp::readLittleEndian16(
        reinterpret_cast<const unsigned char *>(message.constData()) + icmp::icmpSequenceOffset);
}

QByteArray withChecksum(QByteArray message)
{
    icmp::storeIcmpChecksum(bytes(message), message.size());
    return message;
}

QByteArray message(int type, int code, quint16 identifier, quint16 sequence,
                   const QByteArray &payload)
{
    QByteArray result(int(icmp::icmpHeaderSize), '\0');
    result[int(icmp::icmpTypeOffset)] = char(type);
    result[int(icmp::icmpCodeOffset)] = char(code);
    icmp::writeLittleEndian16(bytes(result) + icmp::icmpIdentifierOffset, identifier);
    icmp::writeLittleEndian16(bytes(result) + icmp::icmpSequenceOffset, sequence);
    // The checksum covers the payload as well, so it is computed after the two are joined.
    return withChecksum(result + payload);
}

QByteArray echoRequest(quint16 identifier, quint16 sequence)
{
    // With the 8 header bytes this makes a 32-byte message.
    constexpr int dataSize = 24;
    return message(icmp::EchoRequestType, 0, identifier, sequence, QByteArray(dataSize, '\0'));
}

QByteArray echoReplyTo(const QByteArray &request)
{
    QByteArray reply = request;
    reply[int(icmp::icmpTypeOffset)] = char(icmp::EchoReplyType);
    // The copied checksum was computed for the request's type and no longer fits.
    return withChecksum(reply);
}

QByteArray unreachableAbout(const QByteArray &quotedDatagram, int code)
{
    // The length is read from the quoted header, so options are quoted too; a plain header gives
    // 20 + 8 = 28 bytes.
    const int headerLength = int(icmp::ipv4HeaderLength(
        reinterpret_cast<const unsigned char *>(quotedDatagram.constData())));
    // The identifier and sequence places are not used by this type and stay zero.
    return message(icmp::DestinationUnreachableType, code, 0, 0,
                   quotedDatagram.left(headerLength + int(icmp::icmpHeaderSize)));
}

QByteArray datagram(const QString &source, const QString &destination, const QByteArray &message)
{
    QByteArray header(int(icmp::ipv4HeaderSize), '\0');
    icmp::writeIpv4Header(bytes(header), std::size_t(message.size()), address(source),
                          address(destination));
    return header + message;
}

QByteArray udpDatagram(const QString &source, const QString &destination)
{
    constexpr char udpProtocol = 17;
    // Ports 40000 to 33434, 8 bytes in all, no checksum.
    QByteArray result = datagram(source, destination, QByteArray::fromHex("9c40829a00080000"));
    // Set after datagram() has written the header, replacing the protocol it put there.
    result[int(icmp::ipv4ProtocolOffset)] = udpProtocol;
    return result;
}

} // namespace IcmpDatagrams
