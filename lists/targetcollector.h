// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETCOLLECTOR_H
#define ZENTIRO_TARGETCOLLECTOR_H

#include "lists/listentry.h"

#include <QHash>
#include <QString>

#include <cstdint>

// Gathers what a list or a paste gives. Text that reads as the same address
// (10.0.0.010 and 10.0.0.10, fd00::1 and FD00:0::1) is one target, under the text it was first
// written with. Past the limit of distinct addresses nothing more is kept:
// the list only notes that it was over.
class TargetCollector
{
public:
    TargetCollector(ParsedList *parsed, int limit);

    // Checks an address and keeps it, or its refusal. False once the list is
    // over the limit: the caller stops reading. A subnet or a range gives its
    // addresses in order, each with the name.
    bool take(const QString &address, const QString &name, int line, const QString &refusedText);
    // Whether IPv6 addresses and host names are kept too.
    void setAnyTargets(bool any) { anyTargets = any; }
    // Whether host names are kept too.
    void setNames(bool kept) { namesKept = kept; }

private:
    bool takeRange(const QString &text, const QString &name, int line, const QString &refusedText);
    bool takeOne(const QString &address, const QString &name, int line, const QString &refusedText);
    bool takeOther(const QString &target, const QString &name, int line);
    bool full() const;

    ParsedList *parsed;
    int limit;
    // The text each address was first written with, by its identity.
    QHash<QString, QString> firstText;
    // The same for names, by TargetText::key().
    QHash<QString, QString> firstOther;
    bool anyTargets = false;
    bool namesKept = false;
};

#endif // ZENTIRO_TARGETCOLLECTOR_H
