// SPDX-License-Identifier: MIT
#include "lists/targetcollector.h"

#include "lists/listparser.h"

TargetCollector::TargetCollector(ParsedList *parsedList, int maxTargets)
    : parsed(parsedList), limit(maxTargets)
{
}

bool TargetCollector::take(const QString &address, const QString &name, int line, const QString &refusedText)
{
    std::uint32_t value = 0;
    const QString reason = ListParser::refusal(address, &value);
    if (!reason.isEmpty()) {
        parsed->refused.append({line, refusedText, reason});
        return true;
    }
    auto known = firstText.constFind(value);
    if (known == firstText.constEnd()) {
        if (firstText.size() >= limit) {
            parsed->overLimit = true;
            return false;
        }
        known = firstText.insert(value, address);
    }
    parsed->entries.append({known.value(), name, line});
    return true;
}
