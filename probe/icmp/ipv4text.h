// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_IPV4TEXT_H
#define ZENTIRO_IPV4TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace icmp {

enum class AddressVerdict { Valid, WrongPartCount, BadValue };

// How a target address is read, from the octet boxes and from a row alike:
// four parts split at ".", each an optional sign and base-10 digits with white
// space around it (what QString::toInt accepts), from 0 to 255. Text in UTF-16;
// the address, in network byte order, goes to *address only when valid.
AddressVerdict checkAddress(const char16_t *text, std::size_t length, std::uint32_t *address = nullptr);

// Dotted-decimal text of an address in network byte order.
std::string formatIpv4(std::uint32_t address);

} // namespace icmp

#endif // ZENTIRO_IPV4TEXT_H
