// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ECHODATAGRAM_H
#define ZENTIRO_ECHODATAGRAM_H

#include <cstddef>
#include <cstdint>

// Whole IPv4 datagrams rebuilt from what a system reports about an echo
// request, for layers that get a report instead of the datagram itself:
// what a raw socket would have received. Addresses in network order; each
// returns the datagram's length, 0 when it does not fit into capacity.
namespace icmp {

// The echo reply to request (its first eight bytes: type, code, checksum,
// identifier, sequence number) from source, carrying data.
std::size_t writeEchoReplyDatagram(unsigned char *datagram, std::size_t capacity,
                                   const unsigned char *request, std::uint32_t source,
                                   std::uint32_t destination, const void *data,
                                   std::size_t dataSize, unsigned char ttl);

// A destination unreachable with code from reporter, quoting the header of
// the datagram that carried the request of requestSize bytes from local to
// target, and the request's first eight bytes.
std::size_t writeUnreachableDatagram(unsigned char *datagram, std::size_t capacity,
                                     unsigned char code, const unsigned char *request,
                                     std::size_t requestSize, std::uint32_t reporter,
                                     std::uint32_t local, std::uint32_t target);

} // namespace icmp

#endif // ZENTIRO_ECHODATAGRAM_H
