// SPDX-License-Identifier: MIT
#include "lists/targettext.h"

#include "lists/listparser.h"

#include <QHostAddress>

namespace {
const QLatin1String ipv6Prefix("v6:");
// The longest name and label DNS carries.
constexpr int maxNameLength = 253;
constexpr int maxLabelLength = 63;

bool isLabelCharacter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

bool isLabel(const QString &label)
{
    if (label.isEmpty() || label.size() > maxLabelLength || label.startsWith(QLatin1Char('-'))
        || label.endsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : label) {
        if (!isLabelCharacter(c))
            return false;
    }
    return true;
}
} // namespace

TargetText::Kind TargetText::kindOf(const QString &target)
{
    // An IPv6 literal as the lists read it, zone and all.
    if (target.contains(QLatin1Char(':')) && !target.startsWith(ipv6Prefix))
        return ListParser::refusal(target).isEmpty() ? Kind::Ipv6 : Kind::Invalid;
    if (ListParser::refusal(target).isEmpty())
        return Kind::Ipv4;
    return isHostName(hostOf(target)) ? Kind::Name : Kind::Invalid;
}

QString TargetText::hostOf(const QString &target)
{
    return target.startsWith(ipv6Prefix) ? target.mid(ipv6Prefix.size()) : target;
}

bool TargetText::wantsIpv6(const QString &target)
{
    return target.startsWith(ipv6Prefix);
}

QString TargetText::key(const QString &target)
{
    switch (kindOf(target)) {
    case Kind::Ipv6:
        return ListParser::identity(target);
    case Kind::Name:
        return target.toLower();
    case Kind::Ipv4:
    case Kind::Invalid:
        break;
    }
    return target;
}

// Letters, digits and "-" in dot-separated labels, as hosts are named; at
// least one letter, so that a mistyped address ("10.0.0.256", "1.2.3") is
// still refused as one.
bool TargetText::isHostName(const QString &host)
{
    QString name = host;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.isEmpty() || name.size() > maxNameLength)
        return false;
    bool letter = false;
    for (const QChar c : name)
        letter = letter || c.isLetter();
    if (!letter)
        return false;
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (!isLabel(label))
            return false;
    }
    return true;
}
