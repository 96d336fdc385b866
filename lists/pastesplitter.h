// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PASTESPLITTER_H
#define ZENTIRO_PASTESPLITTER_H

#include "lists/listentry.h"
#include "lists/listparser.h"

#include <QString>

// Addresses pasted or dropped as text: separated by line ends, commas,
// semicolons, spaces or tabs (a spreadsheet column, a chat message). Each
// item is checked as a list line's address is (a host name, where taken,
// only with a dot in it); an entry's line is the
// item's number. Reading stops past limit distinct addresses, with
// overLimit set.
class PasteSplitter
{
public:
    static ParsedList split(const QString &text, int limit = ListParser::noLimit,
                            ListParser::Targets targets = ListParser::Targets::Ipv4);

private:
    static bool isSeparator(QChar c);
};

#endif // ZENTIRO_PASTESPLITTER_H
