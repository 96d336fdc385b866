// SPDX-License-Identifier: MIT
#include "support/resultsequence.h"

#include "alerts/eventlog.h"

#include <QStringList>

namespace ResultSequence {

// Expands the compact text, token by token, into one latency per probe, and takes the words for
// states from the event log's CSV.
QVector<int> parse(const QString &text)
{
    QVector<int> latencies;
    const QStringList tokens = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &token : tokens) {
        const int star = token.indexOf(QLatin1Char('*'));
        // Without a star, star is -1 and mid(star + 1) below takes the whole token; "3*-" gives -1
        // three times.
        const int times = star < 0 ? 1 : token.left(star).toInt();
        const QString result = token.mid(star + 1);
        const int latency = result == QLatin1String("-") ? -1 : result.toInt();
        for (int repeat = 0; repeat < times; ++repeat)
            latencies.append(latency);
    }
    return latencies;
}

QString word(State state)
{
    return EventLog::csvState(state);
}

} // namespace ResultSequence
