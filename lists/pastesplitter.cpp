// SPDX-License-Identifier: MIT
#include "lists/pastesplitter.h"

#include "lists/targetcollector.h"

bool PasteSplitter::isSeparator(QChar c)
{
    switch (c.unicode()) {
    case ',':
    case ';':
    case 0xFEFF: // a byte-order mark copied along
    case 0xFF0C: // full-width comma and semicolon, and the ideographic comma,
    case 0xFF1B: // as Chinese text separates items
    case 0x3001:
        return true;
    default:
        return c.isSpace();
    }
}

ParsedList PasteSplitter::split(const QString &text, int limit, ListParser::Targets targets)
{
    ParsedList parsed;
    TargetCollector collector(&parsed, limit);
    int item = 0;
    int start = -1;
    for (int i = 0; i <= text.size(); ++i) {
        const bool separator = i == text.size() || isSeparator(text.at(i));
        if (!separator) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start < 0)
            continue;
        const QString address = text.mid(start, i - start);
        start = -1;
        ++item;
        // A word of a chat message is no target: a pasted name has a dot.
        collector.setNames(targets == ListParser::Targets::Names && address.contains(QLatin1Char('.')));
        if (!collector.take(address, QString(), item, address))
            break;
    }
    return parsed;
}
