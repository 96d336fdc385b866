// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LISTREPORT_H
#define ZENTIRO_LISTREPORT_H

#include "lists/listentry.h"

#include <QString>

// The report of the lines that were not loaded: each with its number and
// why, the first maxListed of them, then how many more. A long line is
// shown by its first maxEchoed characters and an ellipsis.
class ListReport
{
public:
    static constexpr int maxListed = 50;
    static constexpr int maxEchoed = 64;
    enum class Unit { Line, Item };

    // Empty when nothing was refused.
    static QString refusedText(const QList<RefusedEntry> &refused, Unit unit);
    // The command line's line for a list of more targets than can be probed.
    static QString overLimitLine(const QString &path);
};

#endif // ZENTIRO_LISTREPORT_H
