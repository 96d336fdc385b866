// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETTEXT_H
#define ZENTIRO_TARGETTEXT_H

#include <QString>

// What a target's text is, beside the dotted IPv4 address the window's table
// takes: an IPv6 literal (a link-local one with its zone, "fe80::1%eth0"), or
// a host name the system resolver turns into an address. A name is looked
// up for IPv4 unless written with the prefix "v6:" ("v6:nas.lan").
class TargetText
{
public:
    enum class Kind { Ipv4, Ipv6, Name, Invalid };

    static Kind kindOf(const QString &target);
    // The name to look up: the target without its "v6:".
    static QString hostOf(const QString &target);
    static bool wantsIpv6(const QString &target);
    // The one text of an IPv6 address or a name however it is written, so
    // that two spellings are one target.
    static QString key(const QString &target);

private:
    static bool isHostName(const QString &host);
};

#endif // ZENTIRO_TARGETTEXT_H
