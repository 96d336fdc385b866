// SPDX-License-Identifier: MIT
#include "lists/listformat.h"

#include <QStringList>

// Turns targets into text, one a line, under a heading that starts with "#" so that the parser
// skips it; a name must pass ListParser::isStorableName to be read back whole.
QByteArray ListFormat::fileText(const QList<ListEntry> &entries)
{
    QString text = QStringLiteral("# Zentiro 目标列表：每行一个地址，其后可跟名称\n");
    for (const ListEntry &entry : entries) {
        text += entry.address;
        if (!entry.name.isEmpty())
            text += QLatin1Char(' ') + entry.name;
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

QString ListFormat::addressLines(const QStringList &addresses)
{
    QString text;
    for (const QString &address : addresses)
        text += address + QLatin1Char('\n');
    return text;
}
