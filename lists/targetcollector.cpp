// SPDX-License-Identifier: MIT
#include "lists/targetcollector.h"

#include "lists/listparser.h"

TargetCollector::TargetCollector(ParsedList *parsedList, int maxTargets)
    : parsed(parsedList), limit(maxTargets)
{
}

bool TargetCollector::take(const QString &address, const QString &name, int line, const QString &refusedText)
{
    const QString reason = ListParser::refusal(address);
    if (!reason.isEmpty()) {
        parsed->refused.append({line, refusedText, reason});
        return true;
    }
    const QString key = ListParser::identity(address);
    auto known = firstText.constFind(key);
    if (known == firstText.constEnd()) {
        if (firstText.size() >= limit) {
            parsed->overLimit = true;
            return false;
        }
        known = firstText.insert(key, address);
    }
    parsed->entries.append({known.value(), name, line});
    return true;
}
