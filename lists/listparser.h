// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LISTPARSER_H
#define ZENTIRO_LISTPARSER_H

#include "lists/listentry.h"

#include <QByteArray>
#include <QString>

// Reads a target list: UTF-8 text, one target a line, an address and then
// optionally white space and a name. "#" starts a comment; blank lines,
// surrounding white space, CRLF line ends and a byte-order mark are accepted.
// An address the octet check refuses is reported, not loaded.
class ListParser
{
public:
    // False, with nothing parsed, when bytes are not UTF-8 text.
    static bool parse(const QByteArray &bytes, ParsedList *parsed);
    // Why an address is refused; empty for a good one.
    static QString refusal(const QString &address);
    // A name as stored: trimmed, inner runs of white space kept as one space.
    static QString cleanName(const QString &name);
    // A name that can stand in a list line: no "#" and no control characters.
    static bool isStorableName(const QString &name);

private:
    static void parseLine(const QString &line, int number, ParsedList *parsed);
};

#endif // ZENTIRO_LISTPARSER_H
