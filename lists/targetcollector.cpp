// SPDX-License-Identifier: MIT
#include "lists/targetcollector.h"

#include "lists/listparser.h"
#include "lists/targetrange.h"
#include "lists/targettext.h"

// Turns address texts into entries, refusals and flags of the ParsedList it points to, which has
// to outlive it. A text shaped like a subnet or span is expanded, and its addresses go the same
// way as single ones. Two hashes keep the first text of each distinct target and count together
// towards the limit. A repeat still appends an entry, under that first text. False means the
// over-limit flag is set; a refusal alone returns true, so reading goes on.
TargetCollector::TargetCollector(ParsedList *parsedList, int maxTargets)
    : parsed(parsedList), limit(maxTargets)
{
}

bool TargetCollector::take(const QString &address, const QString &name, int line, const QString &refusedText)
{
    if (TargetRange::looksLikeRange(address))
        return takeRange(address, name, line, refusedText);
    return takeOne(address, name, line, refusedText);
}

bool TargetCollector::takeRange(const QString &text, const QString &name, int line, const QString &refusedText)
{
    TargetRange range;
    const QString reason = TargetRange::read(text, &range);
    if (!reason.isEmpty()) {
        parsed->refused.append({line, refusedText, reason});
        return true;
    }
    parsed->expanded = true;
    // Not spelled out when it could never fit: a /8 would be 16 million rows.
    if (range.count() > std::uint64_t(limit)) {
        parsed->overLimit = true;
        return false;
    }
    for (std::uint64_t address = range.first; address <= range.last; ++address) {
        if (!takeOne(TargetRange::text(std::uint32_t(address)), name, line, refusedText))
            return false;
    }
    return true;
}

bool TargetCollector::takeOne(const QString &address, const QString &name, int line, const QString &refusedText)
{
    const QString reason = ListParser::refusal(address);
    if (!reason.isEmpty()) {
        // The reason covers whatever is no accepted IPv4 address, so the wider kinds are sorted
        // out here, before it counts as a refusal.
        if (anyTargets && TargetText::kindOf(address) != TargetText::Kind::Invalid)
            return takeOther(address, name, line);
        if (namesKept && TargetText::kindOf(address) == TargetText::Kind::Name)
            return takeOther(address, name, line);
        parsed->refused.append({line, refusedText, reason});
        return true;
    }
    const QString key = ListParser::identity(address);
    auto known = firstText.constFind(key);
    if (known == firstText.constEnd()) {
        // Tested for new keys only: with a limit of 2 and A and B known, another A is still
        // appended, while C ends the reading.
        if (full()) {
            parsed->overLimit = true;
            return false;
        }
        known = firstText.insert(key, address);
    }
    parsed->entries.append({known.value(), name, line});
    return true;
}

bool TargetCollector::takeOther(const QString &target, const QString &name, int line)
{
    const QString key = TargetText::key(target);
    auto known = firstOther.constFind(key);
    if (known == firstOther.constEnd()) {
        if (full()) {
            parsed->overLimit = true;
            return false;
        }
        known = firstOther.insert(key, target);
    }
    parsed->entries.append({known.value(), name, line});
    return true;
}

bool TargetCollector::full() const
{
    return firstText.size() + firstOther.size() >= limit;
}
