// SPDX-License-Identifier: MIT
#include "history/samplehistory.h"
#include "history/targethistories.h"
#include "support/samplesequence.h"

#include <QtTest>

namespace {
// Times in these tests are in milliseconds.
constexpr qint64 second = 1000;
// Well past what 32 bits of milliseconds hold (49.7 days).
constexpr qint64 fiftyDays = 50LL * 24 * 3600 * second;
constexpr qint64 aDay2024 = 1709251200000; // 2024-03-01T00:00:00Z

// Writes a history as "time:latency" pairs, such as "0:1 250:-1", so that one string comparison
// checks order, times and values. An empty history gives an empty string.
QString listed(const SampleHistory &history)
{
    QStringList samples;
    for (int index = 0; index < history.size(); ++index) {
        const Sample sample = history.at(index);
        samples.append(QStringLiteral("%1:%2").arg(sample.timeMs).arg(sample.latency));
    }
    return samples.join(QLatin1Char(' '));
}
} // namespace

class TestSampleHistory : public QObject
{
    Q_OBJECT

private slots:
    void keepsOrderAndTimes_data();
    void keepsOrderAndTimes();
    void firstAfter_data();
    void firstAfter();
    void fiftyDaysWithoutAPause();
    void anHourAtOneASecondFitsItsBound();
    void targetsKeepTheirOwnHistories();
};

void TestSampleHistory::keepsOrderAndTimes_data()
{
    QTest::addColumn<QVector<Sample>>("samples");
    QTest::addColumn<QString>("kept");

    QTest::newRow("empty") << QVector<Sample>() << QString();
    QTest::newRow("in order") << SampleSequence::parse("0:1 0.25:-1 1:7") << "0:1 250:-1 1000:7";
    // The value -7 must not be turned into -1 on its way through the history.
    QTest::newRow("every negative kept as it came")
        << SampleSequence::parse("0:-7 1:-1") << "0:-7 1000:-1";
    // The sample at 3 s is stored at 5 s, so times in a history never fall.
    QTest::newRow("the clock set back counts as the previous time")
        << SampleSequence::parse("5:1 3:2 6:3") << "5000:1 5000:2 6000:3";
    // The sample from second 1 is exactly 3600 s old when the third arrives, and it goes too: an
    // age of one full hour is already too old.
    QTest::newRow("an hour later the old samples go")
        << SampleSequence::parse("0:1 1:2 3601:3") << "3601000:3";
    // Fifty days are 4,320,000,000 ms, more than the 4,294,967,295 that 32 unsigned bits hold. The
    // first sample has gone by then, so the second must still come back with its full time.
    QTest::newRow("after the ring emptied, real times again")
        << QVector<Sample>{{aDay2024, 1}, {aDay2024 + fiftyDays, 2}}
        << QStringLiteral("%1:2").arg(aDay2024 + fiftyDays);
}

// QTEST compares with the value in the named data column.
void TestSampleHistory::keepsOrderAndTimes()
{
    QFETCH(QVector<Sample>, samples);
    QTEST(listed(SampleSequence::history(samples)), "kept");
}

// The history behind these rows has samples at 1000, 2000, 2000 and 4000 ms. The index wanted is
// that of the first sample strictly later than the given time.
void TestSampleHistory::firstAfter_data()
{
    QTest::addColumn<qint64>("timeMs");
    QTest::addColumn<int>("index");

    QTest::newRow("before all") << qint64(-5) << 0;
    QTest::newRow("on the first") << qint64(1000) << 1;
    QTest::newRow("between") << qint64(1500) << 1;
    // Both samples at 2000 are passed over, which leads to index 3.
    QTest::newRow("on two equal times") << qint64(2000) << 3;
    // With no later sample the answer is the size of the history, here 4.
    QTest::newRow("on the last") << qint64(4000) << 4;
    QTest::newRow("after all") << qint64(9000) << 4;
}

void TestSampleHistory::firstAfter()
{
    QFETCH(qint64, timeMs);
    const SampleHistory history = SampleSequence::history(SampleSequence::parse("1:1 2:2 2:3 4:4"));
    QTEST(history.firstAfter(timeMs), "index");
}

void TestSampleHistory::fiftyDaysWithoutAPause()
{
    // One result a minute keeps the ring from ever running empty while the
    // time since its first sample outgrows 32 bits of milliseconds.
    SampleHistory history;
    const qint64 minute = 60 * second;
    // Fifty days have 72,000 minutes. The loop below includes both ends and so appends 72,001
    // samples.
    const int count = int(fiftyDays / minute);
    for (int index = 0; index <= count; ++index)
        history.append(aDay2024 + index * minute, index % 1000);

    // The newest sample is number 72,000. Number 71,940 is exactly an hour older and has gone,
    // which leaves 71,941 to 72,000.
    QCOMPARE(history.size(), 60);
    for (int index = 0; index < history.size(); ++index) {
        const int appended = count - 59 + index;
        QCOMPARE(history.at(index).timeMs, aDay2024 + appended * minute);
        QCOMPARE(history.at(index).latency, appended % 1000);
    }
    // The totals since the start still count the samples that the ring has dropped.
    QCOMPARE(history.sinceStart().sent(), qint64(count + 1));
}

void TestSampleHistory::anHourAtOneASecondFitsItsBound()
{
    // The samples run from second 0 to second 3599, just short of an hour apart, so the first one
    // is still kept.
    const SampleHistory history = SampleSequence::history(
        SampleSequence::series(aDay2024, 3600, second, [](int index) { return index; }));
    QCOMPARE(history.size(), 3600);
    QCOMPARE(history.at(0).latency, 0);
    QCOMPARE(history.at(3599).timeMs, aDay2024 + 3599 * second);
    // Eight bytes a sample, the ring grown to the next power of two.
    QCOMPARE(history.bytesUsed(), qint64(SampleHistory::capacity * 8));
}

void TestSampleHistory::targetsKeepTheirOwnHistories()
{
    TargetHistories histories;
    // The first result for an address creates its history. The two targets alternate here, so a
    // mix-up would show in the lists below.
    histories.record(QStringLiteral("10.0.0.1"), 0, 5);
    histories.record(QStringLiteral("10.0.0.2"), 0, -1);
    histories.record(QStringLiteral("10.0.0.1"), second, 6);
    QCOMPARE(histories.size(), 2);
    QCOMPARE(listed(*histories.find(QStringLiteral("10.0.0.1"))), QStringLiteral("0:5 1000:6"));
    QCOMPARE(listed(*histories.find(QStringLiteral("10.0.0.2"))), QStringLiteral("0:-1"));
    QVERIFY(!histories.find(QStringLiteral("10.0.0.01")));

    // Dropping takes the totals along with the samples. The next result starts a new history whose
    // count of sent probes is 1, not 3.
    histories.drop(QStringLiteral("10.0.0.1"));
    QVERIFY(!histories.find(QStringLiteral("10.0.0.1")));
    QCOMPARE(histories.size(), 1);
    histories.record(QStringLiteral("10.0.0.1"), 2 * second, 7);
    QCOMPARE(listed(*histories.find(QStringLiteral("10.0.0.1"))), QStringLiteral("2000:7"));
    QCOMPARE(histories.find(QStringLiteral("10.0.0.1"))->sinceStart().sent(), qint64(1));
}

QTEST_GUILESS_MAIN(TestSampleHistory)
#include "tst_samplehistory.moc"
