// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LISTENTRY_H
#define ZENTIRO_LISTENTRY_H

#include <QList>
#include <QString>

// One target read from a list: its address as written, and its name.
struct ListEntry
{
    QString address;
    QString name;
    int line = 0; // 1-based line (or item of a paste)
};

// A line (or pasted item) that was not loaded, and why.
struct RefusedEntry
{
    int line = 0;
    QString text;
    QString reason;
};

// What a list text gave: the targets in order, and the refused lines.
struct ParsedList
{
    QList<ListEntry> entries;
    QList<RefusedEntry> refused;
    // More distinct addresses than the reader's limit: reading stopped there.
    bool overLimit = false;
    // A subnet or a range was spelled out into its addresses.
    bool expanded = false;
};

inline bool operator==(const ListEntry &a, const ListEntry &b)
{
    return a.address == b.address && a.name == b.name && a.line == b.line;
}

inline bool operator==(const RefusedEntry &a, const RefusedEntry &b)
{
    return a.line == b.line && a.text == b.text && a.reason == b.reason;
}

#endif // ZENTIRO_LISTENTRY_H
