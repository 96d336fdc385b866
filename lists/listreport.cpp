// SPDX-License-Identifier: MIT
#include "lists/listreport.h"

#include "lists/listparser.h"

namespace {
// A refused line can be as long as the file: the report shows its start.
QString echoed(const QString &text)
{
    // Text of exactly 64 UTF-16 units is shown whole; 65 units become the first 64 and the
    // ellipsis.
    if (text.size() <= ListReport::maxEchoed)
        return text;
    return text.left(ListReport::maxEchoed) + QChar(0x2026);
}
} // namespace

// Builds a heading with the full count, then one line per listed refusal; unit changes only the
// wording, for lines of a file or items of a paste.
QString ListReport::refusedText(const QList<RefusedEntry> &refused, Unit unit)
{
    if (refused.isEmpty())
        return QString();
    const QString place = unit == Unit::Line ? QStringLiteral("第 %1 行") : QStringLiteral("第 %1 项");
    QString text = QStringLiteral("%1 %2未载入：\n")
                       .arg(refused.size())
                       .arg(unit == Unit::Line ? QStringLiteral("行") : QStringLiteral("项"));
    // With 53 refusals, 50 are listed and the closing line tells of the other 3.
    const int listed = qMin(int(refused.size()), maxListed);
    for (int i = 0; i < listed; ++i) {
        const RefusedEntry &entry = refused.at(i);
        // Text and reason go in by one arg call, so a "%2" inside the refused text is not taken
        // for a place to fill.
        text += place.arg(entry.line) + QStringLiteral("“%1”：%2\n").arg(echoed(entry.text), entry.reason);
    }
    if (refused.size() > listed)
        text += QStringLiteral("……另有 %1 %2未列出。\n")
                    .arg(refused.size() - listed)
                    .arg(unit == Unit::Line ? QStringLiteral("行") : QStringLiteral("项"));
    // Each part above ends in a line break; the last one is dropped.
    text.chop(1);
    return text;
}

QString ListReport::overLimitLine(const QString &path)
{
    return QStringLiteral("zentiro: %1: more than %2 targets; zentiro probes at most %2, one thread "
                          "each; the list is not loaded")
        .arg(path)
        .arg(ListParser::maxTargets);
}
