// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WIRE_H
#define ZENTIRO_WIRE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Byte layout of the IPv4 and ICMP headers a probe writes and reads. Free of
// Qt, like the platform layers that share it.
namespace icmp {

constexpr std::size_t ipv4HeaderSize = 20;     // without options
constexpr std::size_t icmpHeaderSize = 8;      // type, code, checksum, identifier, sequence
constexpr unsigned char icmpProtocol = 1;
constexpr unsigned char ipv4DefaultTtl = 64;

enum IcmpType : unsigned char {
    EchoReplyType = 0,
    DestinationUnreachableType = 3,
    EchoRequestType = 8,
};

// Offsets within an ICMP message.
constexpr std::size_t icmpTypeOffset = 0;
constexpr std::size_t icmpCodeOffset = 1;
constexpr std::size_t icmpChecksumOffset = 2;
constexpr std::size_t icmpIdentifierOffset = 4;
constexpr std::size_t icmpSequenceOffset = 6;

// Offsets within an IPv4 header.
constexpr std::size_t ipv4TtlOffset = 8;
constexpr std::size_t ipv4ProtocolOffset = 9;
constexpr std::size_t ipv4SourceOffset = 12;
constexpr std::size_t ipv4DestinationOffset = 16;

// The prober stores identifier and sequence number little-endian.
inline std::uint16_t readLittleEndian16(const unsigned char *bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline void writeLittleEndian16(unsigned char *bytes, std::uint16_t value)
{
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

// Header length in bytes, from the low four bits of the first byte.
inline std::size_t ipv4HeaderLength(const unsigned char *header)
{
    return std::size_t(header[0] & 0x0F) * 4;
}

// A plain 20-byte IPv4 header carrying an ICMP message of messageLength bytes;
// addresses in network order. Its own checksum is left 0.
inline void writeIpv4Header(unsigned char *header, std::size_t messageLength, std::uint32_t source,
                            std::uint32_t destination)
{
    const std::size_t whole = ipv4HeaderSize + messageLength;
    const std::size_t total = whole > 0xFFFF ? 0xFFFF : whole;
    std::memset(header, 0, ipv4HeaderSize);
    header[0] = 0x45; // version 4, five 32-bit words
    header[2] = static_cast<unsigned char>(total >> 8);
    header[3] = static_cast<unsigned char>(total & 0xFF);
    header[ipv4TtlOffset] = ipv4DefaultTtl;
    header[ipv4ProtocolOffset] = icmpProtocol;
    std::memcpy(header + ipv4SourceOffset, &source, 4);
    std::memcpy(header + ipv4DestinationOffset, &destination, 4);
}

} // namespace icmp

#endif // ZENTIRO_WIRE_H
