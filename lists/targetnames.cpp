// SPDX-License-Identifier: MIT
#include "lists/targetnames.h"

#include <QSet>

// Keeps two separate maps from address text to name, one for the user's names and one for host
// names, and builds the texts that show them. Keys are compared as exact text, so callers must use
// one spelling per address. An empty value is removed, not stored, so a lookup gives an empty
// string for unknown and cleared alike.
void TargetNames::setName(const QString &address, const QString &name)
{
    if (name.isEmpty())
        names.remove(address);
    else
        names.insert(address, name);
}

void TargetNames::setHostName(const QString &address, const QString &host)
{
    if (host.isEmpty())
        hostNames.remove(address);
    else
        hostNames.insert(address, host);
}

void TargetNames::keepOnly(const QStringList &listed)
{
    if (names.isEmpty())
        return;
    // A set makes each lookup cheap however many rows there are. Host names are not touched here.
    const QSet<QString> kept(listed.cbegin(), listed.cend());
    // No step in the loop header: erase() already returns the next entry, and the erased one must
    // not be advanced.
    for (auto entry = names.begin(); entry != names.end();) {
        if (kept.contains(entry.key()))
            ++entry;
        else
            entry = names.erase(entry);
    }
}

QString TargetNames::description(const QString &address) const
{
    const QString own = name(address);
    const QString host = hostName(address);
    if (own.isEmpty())
        return host;
    // A host name equal to the user's own is shown once.
    if (host.isEmpty() || host == own)
        return own;
    return QStringLiteral("%1（%2）").arg(own, host);
}

QString TargetNames::label(const QString &address) const
{
    const QString described = description(address);
    return described.isEmpty() ? address : QStringLiteral("%1 %2").arg(address, described);
}

QString TargetNames::shortLabel(const QString &address) const
{
    const QString own = name(address);
    return own.isEmpty() ? address : QStringLiteral("%1 %2").arg(address, own);
}

QString TargetNames::fileNamePart(const QString &address) const
{
    QString own = name(address);
    if (own.isEmpty())
        return address;
    // Characters some file systems refuse, and white space, become "_".
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    // Replaces one for one: "web: 1" becomes "web__1".
    for (QChar &c : own) {
        if (c.isSpace() || refused.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return QStringLiteral("%1-%2").arg(address, own);
}
