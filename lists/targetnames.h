// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETNAMES_H
#define ZENTIRO_TARGETNAMES_H

#include <QHash>
#include <QString>
#include <QStringList>

// The names of targets, by address as a history is kept: the user's own name
// and the host name found for the address. The table's address cells stay
// bare; these appear where the address appears outside the table.
class TargetNames
{
public:
    QString name(const QString &address) const { return names.value(address); }
    // An empty name clears it.
    void setName(const QString &address, const QString &name);
    QString hostName(const QString &address) const { return hostNames.value(address); }
    void setHostName(const QString &address, const QString &host);
    // Drops the user's names of addresses that no row carries any more.
    void keepOnly(const QStringList &listed);
    bool isEmpty() const { return names.isEmpty(); }

    // "name (host)", "name", "host", or empty.
    QString description(const QString &address) const;
    // The address with its description, as window titles and tooltips show it.
    QString label(const QString &address) const;
    // The address with the user's name, as short labels show it.
    QString shortLabel(const QString &address) const;
    // The address and the user's name, made safe for a file name.
    QString fileNamePart(const QString &address) const;

private:
    QHash<QString, QString> names;
    QHash<QString, QString> hostNames;
};

#endif // ZENTIRO_TARGETNAMES_H
