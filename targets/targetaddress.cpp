// SPDX-License-Identifier: MIT
#include "targets/targetaddress.h"

#include <QStringList>

#include <cstring>

namespace TargetAddress {
namespace {
// Checks dotted text in two stages, the number of parts and then the value of each, and hands out
// the octets only once all four have passed.
constexpr int partCount = 4;
constexpr int largestOctet = 255;
} // namespace

Verdict check(const QString &text, std::uint32_t *address)
{
    // Empty parts count: "1..2.3" has four, and the empty one then fails toInt, giving BadValue.
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != partCount)
        return Verdict::WrongPartCount;
    unsigned char octets[partCount];
    for (int part = 0; part < partCount; ++part) {
        bool ok = false;
        const int value = parts.at(part).toInt(&ok, 10);
        if (!ok || value < 0 || value > largestOctet)
            return Verdict::BadValue;
        octets[part] = static_cast<unsigned char>(value);
    }
    if (address)
        std::memcpy(address, octets, sizeof octets);
    return Verdict::Valid;
}

} // namespace TargetAddress
