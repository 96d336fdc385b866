// SPDX-License-Identifier: MIT
#include "history/outages.h"
#include "history/samplehistory.h"
#include "support/resultsequence.h"
#include "support/samplesequence.h"

#include <QtTest>

namespace {
// Checks which outages findOutages() reads out of a history under given state rules. A row's short
// notation becomes samples and then a history, and describe() folds the outages found into one
// string, so start, end and losses are compared together. An outage starts at the first loss of
// the run that took the target down and ends at the answer that brings it back.
StateRules rules(int downAfter, int upAfter = 1)
{
    StateRules rules;
    rules.downAfter = downAfter;
    rules.upAfter = upAfter;
    return rules;
}

// Results in ResultSequence's words, one a second from 0.
QVector<Sample> everySecond(const QString &results)
{
    // "5 3*- 5" gives five results at 0 to 4000 ms, the middle three lost.
    const QVector<int> latencies = ResultSequence::parse(results);
    return SampleSequence::series(0, latencies.size(), 1000,
                                  [&latencies](int index) { return latencies.at(index); });
}

QString seconds(qint64 ms)
{
    // Dividing by 1000.0 keeps fractions: 5250 becomes 5.25, and 4000 becomes 4.
    return QString::number(ms / 1000.0);
}

// "1-4:3 6-:2": start and end in seconds (none while it lasts), and the
// replies lost, oldest first.
QString describe(const QVector<Outage> &outages)
{
    QStringList described;
    for (const Outage &outage : outages) {
        described.append(QStringLiteral("%1-%2:%3")
                             .arg(seconds(outage.startMs),
                                  outage.ongoing() ? QString() : seconds(outage.endMs))
                             .arg(outage.lostReplies));
    }
    return described.join(QLatin1Char(' '));
}
} // namespace

class TestOutages : public QObject
{
    Q_OBJECT

private slots:
    void outagesOfTheKeptSamples_data();
    void outagesOfTheKeptSamples();
    void length();
};

void TestOutages::outagesOfTheKeptSamples_data()
{
    QTest::addColumn<StateRules>("rules");
    QTest::addColumn<QVector<Sample>>("samples");
    QTest::addColumn<QString>("outages");

    const StateRules defaults;
    QTest::newRow("no samples") << defaults << QVector<Sample>() << "";
    QTest::newRow("none") << defaults << everySecond("5 6 7 - 8") << "";
    QTest::newRow("a single loss is none") << defaults << everySecond("5 - 5 - 5") << "";
    QTest::newRow("two in a row are not yet down") << defaults << everySecond("5 - - 5") << "";
    QTest::newRow("one ended") << defaults << everySecond("5 3*- 5 5") << "1-4:3";
    // Losses at 2 to 8 s: all seven count, not just the three that decided the state.
    QTest::newRow("losses after it went down count")
        << defaults << everySecond("5 5 7*- 5") << "2-9:7";
    QTest::newRow("one ongoing") << defaults << everySecond("5 4*-") << "1-:4";
    QTest::newRow("down from the first sample") << defaults << everySecond("3*- 5") << "0-3:3";
    QTest::newRow("two") << defaults << everySecond("5 3*- 5 5 4*- 5 5") << "1-4:3 6-10:4";
    // The lone loss at 5 s belongs to neither outage.
    QTest::newRow("two, the latest ongoing")
        << defaults << everySecond("5 3*- 5 - 5 5*-") << "1-4:3 7-:5";
    QTest::newRow("the first loss time as the start")
        << defaults << SampleSequence::parse(QStringLiteral("0:5 1.5:-1 2.5:-1 4:-1 5.25:8"))
        << "1.5-5.25:3";
    QTest::newRow("the run before a flap is not the start")
        << defaults << everySecond("5 - 5 3*- 5") << "3-6:3";
    QTest::newRow("K=5: four lost are none") << rules(5) << everySecond("5 4*- 5") << "";
    // The four losses at 1 to 4 s are cut off by the answer at 5 s and don't add to the later
    // five.
    QTest::newRow("K=5: five lost are one")
        << rules(5) << everySecond("5 4*- 5 5*- 5") << "6-11:5";
    // The loss at 5 s undoes the answer at 4 s, so the two needed are those at 6 and 7 s; 3 + 1
    // losses count.
    QTest::newRow("up after two: ends at the second answer, losses between count")
        << rules(3, 2) << everySecond("5 3*- 5 - 5 5 5") << "1-7:4";
    StateRules slow = rules(3);
    // The answer of 150 ms exceeds the threshold, so the target comes back degraded rather than
    // up.
    slow.latencyThresholdMs = 100;
    slow.slowAfter = 1;
    QTest::newRow("a degraded recovery ends it too") << slow << everySecond("5 3*- 150") << "1-4:3";
}

void TestOutages::outagesOfTheKeptSamples()
{
    QFETCH(StateRules, rules);
    QFETCH(QVector<Sample>, samples);
    QTEST(describe(findOutages(SampleSequence::history(samples), rules)), "outages");
}

void TestOutages::length()
{
    const Outage ended{1000, 4500, 3};
    // An ended outage ignores the time passed in: 4500 - 1000 = 3500.
    QCOMPARE(ended.lengthMs(60000), qint64(3500));
    // An end of -1 marks it as ongoing, so its length runs to the time given: 6500 - 1000 = 5500.
    const Outage ongoing{1000, -1, 3};
    QVERIFY(ongoing.ongoing() && !ended.ongoing());
    QCOMPARE(ongoing.lengthMs(6500), qint64(5500));
    // A clock set back shows no negative length.
    QCOMPARE(ongoing.lengthMs(500), qint64(0));
}

QTEST_GUILESS_MAIN(TestOutages)
#include "tst_outages.moc"
