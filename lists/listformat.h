// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LISTFORMAT_H
#define ZENTIRO_LISTFORMAT_H

#include "lists/listentry.h"

#include <QByteArray>
#include <QString>

// Writes targets as a list file that ListParser reads back to the same
// addresses, order and names.
class ListFormat
{
public:
    static QByteArray fileText(const QList<ListEntry> &entries);
    // The addresses alone, one a line, for the clipboard.
    static QString addressLines(const QStringList &addresses);
};

#endif // ZENTIRO_LISTFORMAT_H
