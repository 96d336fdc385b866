// SPDX-License-Identifier: MIT
#include "lists/listreport.h"

QString ListReport::refusedText(const QList<RefusedEntry> &refused, Unit unit)
{
    if (refused.isEmpty())
        return QString();
    const QString place = unit == Unit::Line ? QStringLiteral("第 %1 行") : QStringLiteral("第 %1 项");
    QString text = QStringLiteral("%1 %2未载入：\n")
                       .arg(refused.size())
                       .arg(unit == Unit::Line ? QStringLiteral("行") : QStringLiteral("项"));
    const int listed = qMin(int(refused.size()), maxListed);
    for (int i = 0; i < listed; ++i) {
        const RefusedEntry &entry = refused.at(i);
        text += place.arg(entry.line) + QStringLiteral("“%1”：%2\n").arg(entry.text, entry.reason);
    }
    if (refused.size() > listed)
        text += QStringLiteral("……另有 %1 %2未列出。\n")
                    .arg(refused.size() - listed)
                    .arg(unit == Unit::Line ? QStringLiteral("行") : QStringLiteral("项"));
    text.chop(1);
    return text;
}
