// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHECKSUM_H
#define ZENTIRO_CHECKSUM_H

#include <cstdint>

namespace icmp {

// Internet checksum (RFC 1071) over size bytes, the words read in host order.
// Over a message that carries its own correct checksum it gives 0.
std::uint16_t checksum(const void *buffer, int size);

// Puts the checksum of an ICMP message into its checksum field.
void storeIcmpChecksum(unsigned char *message, int size);

} // namespace icmp

#endif // ZENTIRO_CHECKSUM_H
