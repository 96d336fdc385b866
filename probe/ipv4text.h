// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_IPV4TEXT_H
#define ZENTIRO_IPV4TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace icmp {

// Reads exactly four base-10 parts of 0 to 255 separated by dots (leading
// zeros allowed, nothing else) into an address in network byte order.
bool parseIpv4(const char *text, std::size_t length, std::uint32_t *address);

// Dotted-decimal text of an address in network byte order.
std::string formatIpv4(std::uint32_t address);

} // namespace icmp

#endif // ZENTIRO_IPV4TEXT_H
