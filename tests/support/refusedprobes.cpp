// SPDX-License-Identifier: MIT
#include "support/refusedprobes.h"

#include <QTest>

#include "support/workerthread.h"

// Holds the log lines against the results the workers recorded. The hint is taken out first, then
// each target's failure lines are counted and summed, so the last comparison fails if a line of
// some other kind is left.
void verifyRefusedProbes(WorkerThreads &runs, const QStringList &targets, QStringList lines,
                         const QString &hint, int error, int fewerLines)
{
    QCOMPARE(runs.size(), targets.size());
    const int hintAt = lines.indexOf(hint);
    // indexOf() gives -1 for a missing hint and 0 for one that comes first; both fail.
    QVERIFY2(hintAt >= 1, qPrintable(lines.join(QLatin1Char('\n'))));
    lines.removeAt(hintAt);
    QVERIFY(!lines.contains(hint));
    int lineCount = 0;
    for (int i = 0; i < targets.size(); ++i) {
        const QSignalSpy &results = runs.at(i).results;
        for (const QList<QVariant> &result : results) {
            QCOMPARE(result.at(0).toString(), targets.at(i));
            QCOMPARE(result.at(1).toInt(), -1);
        }
        const int count = lines.count(
                QStringLiteral("Socket creation failed for \"%1\" : %2").arg(targets.at(i)).arg(error));
        // With 5 results and fewerLines 1, 4 to 6 lines pass.
        QVERIFY2(count >= results.size() - fewerLines && count <= results.size() + 1,
                 qPrintable(QStringLiteral("%1: %2 lines, %3 results")
                                    .arg(targets.at(i)).arg(count).arg(results.size())));
        lineCount += count;
    }
    QCOMPARE(lines.size(), lineCount);
}
