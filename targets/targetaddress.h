// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETADDRESS_H
#define ZENTIRO_TARGETADDRESS_H

#include <QString>

#include <cstdint>

// How a target address typed into the octet boxes is read: four parts split
// at ".", each what QString::toInt accepts in base 10, from 0 to 255. The
// prober reads a row's address the same way, so every row that was accepted
// is probed at the address the user meant.
namespace TargetAddress {

enum class Verdict { Valid, WrongPartCount, BadValue };

// The address in network byte order goes to *address when it is valid.
Verdict check(const QString &text, std::uint32_t *address = nullptr);

} // namespace TargetAddress

#endif // ZENTIRO_TARGETADDRESS_H
