// SPDX-License-Identifier: MIT
#include "lists/targetrange.h"

#include "probe/icmp/ipv4text.h"

#include <QRegularExpression>
#include <QtEndian>

namespace {
constexpr int addressBits = 32;
// Below this prefix a subnet has a network and a broadcast address to leave out.
constexpr int pointToPointPrefix = 31;
constexpr std::uint32_t maxOctet = 255;

// Host byte order, or false for text that is no dotted IPv4 address.
bool readAddress(const QString &text, std::uint32_t *address)
{
    std::uint32_t network = 0;
    const auto *utf16 = reinterpret_cast<const char16_t *>(text.utf16());
    if (icmp::checkAddress(utf16, std::size_t(text.size()), &network) != icmp::AddressVerdict::Valid)
        return false;
    *address = qFromBigEndian(network);
    return true;
}

std::uint32_t maskOf(int prefix)
{
    // Shifting 32 bits by 32 is undefined in C++, so prefix 0 is handled apart. Prefix 24 shifts
    // by 8 and gives 0xFFFFFF00.
    return prefix == 0 ? 0 : ~std::uint32_t(0) << (addressBits - prefix);
}
} // namespace

bool TargetRange::looksLikeRange(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d+\.\d+\.\d+\.\d+(/\d+|-\d+(\.\d+\.\d+\.\d+)?)$)"));
    return form.match(text).hasMatch();
}

QString TargetRange::read(const QString &text, TargetRange *range)
{
    const int slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        return readSubnet(text.left(slash), text.mid(slash + 1), range);
    const int dash = text.indexOf(QLatin1Char('-'));
    // Relies on the shape having been checked: without a slash there is a dash.
    return readSpan(text.left(dash), text.mid(dash + 1), range);
}

QString TargetRange::readSubnet(const QString &base, const QString &prefixText, TargetRange *range)
{
    std::uint32_t address = 0;
    if (!readAddress(base, &address))
        return QStringLiteral("网段的地址不是有效的 IPv4 地址");
    bool ok = false;
    const int prefix = prefixText.toInt(&ok);
    if (!ok || prefix < 0 || prefix > addressBits)
        return QStringLiteral("网段的前缀长度不是 0 到 32 的整数");
    *range = subnetOf(address, prefix);
    return QString();
}

QString TargetRange::readSpan(const QString &from, const QString &to, TargetRange *range)
{
    std::uint32_t first = 0;
    if (!readAddress(from, &first))
        return QStringLiteral("范围的起始地址不是有效的 IPv4 地址");
    std::uint32_t last = 0;
    bool ok = false;
    // "192.168.1.100-150": the end replaces the last octet.
    const uint octet = to.toUInt(&ok);
    if (ok && !to.contains(QLatin1Char('.'))) {
        if (octet > maxOctet)
            return QStringLiteral("范围的结束值不是 0 到 255 的整数");
        last = (first & ~maxOctet) | octet;
    } else if (!readAddress(to, &last)) {
        return QStringLiteral("范围的结束地址不是有效的 IPv4 地址");
    }
    // Equal ends are allowed and give one address. The range is written only after this last
    // check, so a refusal leaves it unchanged.
    if (last < first)
        return QStringLiteral("范围的结束地址在起始地址之前");
    range->first = first;
    range->last = last;
    return QString();
}

TargetRange TargetRange::subnetOf(std::uint32_t address, int prefix)
{
    const std::uint32_t mask = maskOf(prefix);
    TargetRange range;
    range.first = address & mask;
    range.last = range.first | ~mask;
    if (prefix < pointToPointPrefix) {
        ++range.first;
        --range.last;
    }
    return range;
}

QString TargetRange::text(std::uint32_t address)
{
    return QString::fromStdString(icmp::formatIpv4(qToBigEndian(address)));
}
