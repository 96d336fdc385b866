// SPDX-License-Identifier: MIT
#include "history/historystatistics.h"
#include "history/samplehistory.h"
#include "support/samplesequence.h"

#include <QtTest>

namespace {
constexpr qint64 second = 1000;
constexpr qint64 hour = 3600 * second;

// The figures of a run of samples, in one comparable line.
QString describe(const LatencyStatistics &statistics)
{
    // Without a reply there is no minimum, average or maximum to ask for, so they are shown as
    // "-". Jitter has its own test, as a single reply has an average but no jitter.
    const bool answered = statistics.answered() > 0;
    const QString none = QStringLiteral("-");
    return QStringLiteral("sent %1 lost %2 loss %3 min %4 avg %5 max %6 jitter %7")
        .arg(statistics.sent())
        .arg(statistics.lost())
        .arg(statistics.lossPercent(), 0, 'f', 2)
        .arg(answered ? QString::number(statistics.minimum()) : none)
        .arg(answered ? QString::number(statistics.average(), 'f', 2) : none)
        .arg(answered ? QString::number(statistics.maximum()) : none)
        .arg(statistics.hasJitter() ? QString::number(statistics.jitter(), 'f', 2) : none);
}
} // namespace

// Puts each run of samples through four views of one history: the last 60 samples, the last 10
// minutes, all samples still kept, and the totals since the start. The first two differ by count
// and time, the last two once old samples are let go. Each view is turned into a line of text, so
// one comparison covers all its figures.
class TestHistoryStatistics : public QObject
{
    Q_OBJECT

private slots:
    void statistics_data();
    void statistics();
    void runningTotalsMatchTheKeptSamples();
};

// Each row gives the samples, the time taken as now, and the expected line for each of the four
// views. Only the 10-minute view is handed that time.
void TestHistoryStatistics::statistics_data()
{
    QTest::addColumn<QVector<Sample>>("samples");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<QString>("last60");
    QTest::addColumn<QString>("last10Minutes");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("sinceStart");

    // With nothing sent the loss is 0.00.
    const QString nothing = QStringLiteral("sent 0 lost 0 loss 0.00 min - avg - max - jitter -");
    QTest::newRow("no sample") << QVector<Sample>() << qint64(0) << nothing << nothing << nothing
                               << nothing;

    const QString allLost = QStringLiteral("sent 3 lost 3 loss 100.00 min - avg - max - jitter -");
    QTest::newRow("all lost") << SampleSequence::parse("0:-1 1:-1 2:-1") << 3 * second << allLost
                              << allLost << allLost << allLost;

    const QString one = QStringLiteral("sent 1 lost 0 loss 0.00 min 7 avg 7.00 max 7 jitter -");
    QTest::newRow("one sample") << SampleSequence::parse("0:7") << second << one << one << one << one;

    // A latency of 0 counts as an answer, and two equal ones give a jitter of 0.00, which is not
    // the same as having none.
    const QString zeros = QStringLiteral("sent 2 lost 0 loss 0.00 min 0 avg 0.00 max 0 jitter 0.00");
    QTest::newRow("zero is a reply") << SampleSequence::parse("0:0 1:0") << 2 * second << zeros
                                     << zeros << zeros << zeros;

    // One of three lost is 33.33 %. The loss between the replies does not part them: the jitter is
    // 16 - 10 = 6.
    const QString bridged = QStringLiteral("sent 3 lost 1 loss 33.33 min 10 avg 13.00 max 16 jitter 6.00");
    QTest::newRow("jitter pairs replies across a loss")
        << SampleSequence::parse("0:10 1:-1 2:16") << 3 * second << bridged << bridged << bridged
        << bridged;

    // Only 5 and 9 are replies: 3 of 5 lost is 60 %, and the jitter is 9 - 5 = 4. The smallest int
    // is among the losses.
    const QString negatives = QStringLiteral("sent 5 lost 3 loss 60.00 min 5 avg 7.00 max 9 jitter 4.00");
    QTest::newRow("negative values other than -1 are losses")
        << SampleSequence::parse("0:5 1:-7 2:-2147483648 3:9 4:-2") << 5 * second << negatives
        << negatives << negatives << negatives;

    const QString slowProbe = QStringLiteral("sent 2 lost 0 loss 0.00 min 1 avg 3.00 max 5 jitter 4.00");
    QTest::newRow("15 s between results is still one run")
        << SampleSequence::parse("0:1 15:5") << 15 * second << slowProbe << slowProbe << slowProbe
        << slowProbe;
    // One millisecond over the limit of 15 s parts the two replies, so no pair is left for jitter,
    // while the other figures still cover both.
    const QString twoRuns = QStringLiteral("sent 2 lost 0 loss 0.00 min 1 avg 3.00 max 5 jitter -");
    QTest::newRow("more than 15 s between results is a pause")
        << SampleSequence::parse("0:1 15.001:5") << 16 * second << twoRuns << twoRuns << twoRuns
        << twoRuns;

    // Probing stopped for half an hour: the pause is neither loss nor jitter.
    QVector<Sample> gap = SampleSequence::series(0, 60, second, [](int) { return 1; });
    // The second run starts at 1800 s with latencies 100 higher. If the step between the runs
    // counted, the jitter over both would be 100 / 119 = 0.84 instead of 0.00.
    gap += SampleSequence::series(1800 * second, 60, second, [](int) { return 101; });
    const QString afterGap = QStringLiteral("sent 60 lost 0 loss 0.00 min 101 avg 101.00 max 101 jitter 0.00");
    const QString bothRuns = QStringLiteral("sent 120 lost 0 loss 0.00 min 1 avg 51.00 max 101 jitter 0.00");
    QTest::newRow("a gap while probing was stopped")
        << gap << 1860 * second << afterGap << afterGap << bothRuns << bothRuns;
    // At 2500 s the last 10 minutes begin after 1900 s, while the newest sample is from 1859 s, so
    // that view is empty. The last 60 samples go by count and stay as they were.
    QTest::newRow("a gap while probing was stopped, now later still")
        << gap << 2500 * second << afterGap << nothing << bothRuns << bothRuns;

    // 40 losses, then replies of 1 and 3 in turn.
    const QVector<Sample> hundred = SampleSequence::series(0, 100, second, [](int index) {
        return index < 40 ? -1 : (index % 2 ? 3 : 1);
    });
    // The last 60 are samples 40 to 99, which leaves out all 40 losses. Replies of 1 and 3 in turn
    // average 2 and differ by 2 each time.
    const QString lastSixty = QStringLiteral("sent 60 lost 0 loss 0.00 min 1 avg 2.00 max 3 jitter 2.00");
    const QString allHundred = QStringLiteral("sent 100 lost 40 loss 40.00 min 1 avg 2.00 max 3 jitter 2.00");
    QTest::newRow("the last 60 of 100 samples")
        << hundred << 100 * second << lastSixty << allHundred << allHundred << allHundred;

    // Losses for 10 minutes, then 5 minutes of 4 ms: the last 10 minutes are
    // the samples after 300 s.
    const QVector<Sample> fifteenMinutes = SampleSequence::series(0, 900, second, [](int index) {
        return index < 600 ? -1 : 4;
    });
    // The sample at 300 s is exactly 10 minutes old and no longer counts. Samples 301 to 899 are
    // 599, of which 301 to 599 are the 299 losses: 49.92 %.
    QTest::newRow("the last 10 minutes")
        << fifteenMinutes << 900 * second
        << QStringLiteral("sent 60 lost 0 loss 0.00 min 4 avg 4.00 max 4 jitter 0.00")
        << QStringLiteral("sent 599 lost 299 loss 49.92 min 4 avg 4.00 max 4 jitter 0.00")
        << QStringLiteral("sent 900 lost 600 loss 66.67 min 4 avg 4.00 max 4 jitter 0.00")
        << QStringLiteral("sent 900 lost 600 loss 66.67 min 4 avg 4.00 max 4 jitter 0.00");

    // An hour at one a second, the first sample slow: it is kept while it is
    // less than an hour older than the newest.
    const auto slowFirst = [](int index) { return index == 0 ? 1000 : 1; };
    const QString sixtyFast = QStringLiteral("sent 60 lost 0 loss 0.00 min 1 avg 1.00 max 1 jitter 0.00");
    const QString tenMinutesFast = QStringLiteral("sent 600 lost 0 loss 0.00 min 1 avg 1.00 max 1 jitter 0.00");
    // The newest sample is at 3599 s, so the first is just under an hour older and still counts:
    // (1000 + 3599) / 3600 = 1.28 on average, and one step of 999 over 3599 pairs is a jitter of
    // 0.28.
    QTest::newRow("the hour boundary, an hour of samples kept")
        << SampleSequence::series(0, 3600, second, slowFirst) << hour - second << sixtyFast
        << tenMinutesFast
        << QStringLiteral("sent 3600 lost 0 loss 0.00 min 1 avg 1.28 max 1000 jitter 0.28")
        << QStringLiteral("sent 3600 lost 0 loss 0.00 min 1 avg 1.28 max 1000 jitter 0.28");
    // One sample more makes the first exactly an hour older than the newest, and it is let go. The
    // kept samples are then all 1, while the totals since the start still include the 1000.
    QTest::newRow("the hour boundary, the oldest let go")
        << SampleSequence::series(0, 3601, second, slowFirst) << hour << sixtyFast
        << tenMinutesFast
        << QStringLiteral("sent 3600 lost 0 loss 0.00 min 1 avg 1.00 max 1 jitter 0.00")
        << QStringLiteral("sent 3601 lost 0 loss 0.00 min 1 avg 1.28 max 1000 jitter 0.28");
    // At one sample every 2 s an hour holds 1800 and 10 minutes hold 300. The newest is at 7198 s,
    // so those kept are from 3600 s on.
    QTest::newRow("the hour boundary is time, not a count")
        << SampleSequence::series(0, 3600, 2 * second, [](int index) { return index % 2; })
        << 7198 * second
        << QStringLiteral("sent 60 lost 0 loss 0.00 min 0 avg 0.50 max 1 jitter 1.00")
        << QStringLiteral("sent 300 lost 0 loss 0.00 min 0 avg 0.50 max 1 jitter 1.00")
        << QStringLiteral("sent 1800 lost 0 loss 0.00 min 0 avg 0.50 max 1 jitter 1.00")
        << QStringLiteral("sent 3600 lost 0 loss 0.00 min 0 avg 0.50 max 1 jitter 1.00");
    // All 5000 samples have the same time, so age removes none and the capacity of 4096 decides.
    // The 904 that fall out are just the ones of 9. Since the start the average is (904 * 9 + 4096
    // * 2) / 5000 = 3.27, and the single step of 7 over 4999 pairs rounds to a jitter of 0.00.
    QTest::newRow("a burst is bounded by the ring's capacity")
        << SampleSequence::series(0, 5000, 0, [](int index) { return index < 904 ? 9 : 2; })
        << second << QStringLiteral("sent 60 lost 0 loss 0.00 min 2 avg 2.00 max 2 jitter 0.00")
        << QStringLiteral("sent 4096 lost 0 loss 0.00 min 2 avg 2.00 max 2 jitter 0.00")
        << QStringLiteral("sent 4096 lost 0 loss 0.00 min 2 avg 2.00 max 2 jitter 0.00")
        << QStringLiteral("sent 5000 lost 0 loss 0.00 min 2 avg 3.27 max 9 jitter 0.00");
}

void TestHistoryStatistics::statistics()
{
    QFETCH(QVector<Sample>, samples);
    QFETCH(qint64, nowMs);

    // All four views read this one history, so they can differ only in which samples they take in.
    const SampleHistory history = SampleSequence::history(samples);

    QTEST(describe(HistoryStatistics::lastSamples(history)), "last60");
    QTEST(describe(HistoryStatistics::lastPeriod(history, nowMs)), "last10Minutes");
    QTEST(describe(HistoryStatistics::range(history, 0, history.size())), "kept");
    // These totals are not worked out from the kept samples, so they go on counting those already
    // let go.
    QTEST(describe(history.sinceStart()), "sinceStart");
}

// While nothing has been let go, the totals kept up as samples arrive must equal those computed
// afresh from the stored samples.
void TestHistoryStatistics::runningTotalsMatchTheKeptSamples()
{
    // Losses, replies and pauses mixed; nothing old enough to be let go.
    QVector<Sample> samples;
    qint64 timeMs = 0;
    for (int index = 0; index < 2000; ++index) {
        // The 20 s steps exceed the 15 s limit and so split the samples into runs; the others are
        // 700 to 1599 ms. Even at the longest steps the 2000 samples span less than an hour, and
        // they are fewer than the capacity of 4096. Raising the count or the steps could break
        // that.
        timeMs += index % 97 == 0 ? 20 * second : 700 + (index * 37) % 900;
        // Losses take the values -1, -2 and -3, and replies lie between 0 and 49, so zero occurs
        // as a reply.
        samples.append({timeMs, index % 11 == 0 ? -1 - index % 3 : (index * 13) % 50});
    }
    const SampleHistory history = SampleSequence::history(samples);
    // Makes sure that nothing was let go; otherwise the two lines below could rightly differ.
    QCOMPARE(history.size(), samples.size());
    QCOMPARE(describe(HistoryStatistics::range(history, 0, history.size())),
             describe(history.sinceStart()));
}

QTEST_GUILESS_MAIN(TestHistoryStatistics)
#include "tst_historystatistics.moc"
