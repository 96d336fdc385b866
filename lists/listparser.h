// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LISTPARSER_H
#define ZENTIRO_LISTPARSER_H

#include "lists/listentry.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstdint>

// Reads a target list: UTF-8 text, one target a line, an address and then
// optionally white space and a name. "#" starts a comment; blank lines,
// surrounding white space, CRLF line ends and a byte-order mark are accepted.
// An address the octet check refuses is reported, not loaded, and so are
// 0.0.0.0 and 255.255.255.255, which name no host; IPv6 literals are read
// too, "::" and multicast refused.
class TargetCollector;

class ListParser
{
public:
    // The most targets the program probes at once: each has a thread and a
    // socket of its own. Every way a list arrives is held to it.
    static constexpr int maxTargets = 4096;
    static constexpr int noLimit = INT_MAX;
    // Which targets a reader takes: the window's table probes IPv4 addresses;
    // the program without a window also IPv6 addresses and host names; the
    // window's lists also host names, for either family.
    enum class Targets { Ipv4, Any, Names };

    // False, with nothing parsed, when bytes are not UTF-8 text. Reading stops
    // past limit distinct addresses, with overLimit set.
    static bool parse(const QByteArray &bytes, ParsedList *parsed, int limit = noLimit,
                      Targets targets = Targets::Ipv4);
    // Why an address is refused; empty for a good one, whose value (in
    // network byte order) goes to *value where given. Text with a ":" is
    // read as an IPv6 literal, optionally with a zone ("fe80::1%eth0"); its
    // value is left as it was.
    static QString refusal(const QString &address, std::uint32_t *value = nullptr);
    // What one target is known by, however it is written: the short form of
    // an address (with an IPv6 literal's zone), else the text itself.
    static QString identity(const QString &address);
    // A name as stored: trimmed, inner runs of white space kept as one space.
    static QString cleanName(const QString &name);
    // A name that can stand in a list line: no "#" and no control characters.
    static bool isStorableName(const QString &name);

private:
    static QString ipv6Refusal(const QString &address, QString *identity);
    // False once the list is over the limit.
    static bool parseLine(const QString &line, int number, TargetCollector &collector);
};

#endif // ZENTIRO_LISTPARSER_H
