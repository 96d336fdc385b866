// SPDX-License-Identifier: MIT
#include "support/exposition.h"

namespace Exposition {

// Picks samples out of metrics text by line prefix. The space added to the series keeps `a` from
// matching `a_total 1`; no match and several matches both give a null array.
QByteArray sampleValue(const QByteArray &text, const QByteArray &series)
{
    const QByteArray prefix = series + ' ';
    const QByteArrayList lines = linesStartingWith(text, prefix);
    if (lines.size() != 1)
        return QByteArray();
    return lines.first().mid(prefix.size());
}

QByteArrayList linesStartingWith(const QByteArray &text, const QByteArray &prefix)
{
    QByteArrayList found;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(prefix))
            found.append(line);
    }
    return found;
}

} // namespace Exposition
