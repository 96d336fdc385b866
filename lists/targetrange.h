// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETRANGE_H
#define ZENTIRO_TARGETRANGE_H

#include <QString>

#include <cstdint>

// A run of IPv4 addresses written as one item: a subnet in CIDR form
// ("10.0.4.0/22") or a range ("192.168.1.100-150", "192.168.1.100-192.168.2.20").
// A subnet's hosts leave out its network and broadcast addresses, except in a
// /31 (two hosts, no broadcast) and a /32 (the one address).
class TargetRange
{
public:
    // Addresses in host byte order, first to last inclusive.
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    // Whether the text has the form of a subnet or a range; a host name with
    // a "-" in it has not.
    static bool looksLikeRange(const QString &text);
    // Reads a subnet or a range; the reason it is refused, empty when read.
    static QString read(const QString &text, TargetRange *range);
    // The hosts of the subnet of the given prefix around an address, in host
    // byte order.
    static TargetRange subnetOf(std::uint32_t address, int prefix);

    std::uint64_t count() const { return std::uint64_t(last) - first + 1; }
    // Dotted-decimal text of an address in host byte order.
    static QString text(std::uint32_t address);

private:
    static QString readSubnet(const QString &base, const QString &prefix, TargetRange *range);
    static QString readSpan(const QString &from, const QString &to, TargetRange *range);
};

#endif // ZENTIRO_TARGETRANGE_H
