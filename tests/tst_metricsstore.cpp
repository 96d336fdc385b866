// SPDX-License-Identifier: MIT
// The probe results as Prometheus metrics: counters, the round-trip
// histogram, names and states per target, in the text a scraper reads.
#include <QtTest>

#include <QRegularExpression>

#include <functional>
#include <thread>
#include <vector>

#include "metrics/metricsstore.h"
#include "support/exposition.h"

using Exposition::linesStartingWith;
using Exposition::sampleValue;
using Steps = std::function<void(MetricsStore &)>;
// Lets a data row carry a function that fills the store, so rows can differ in what they record
// and not only in numbers.
Q_DECLARE_METATYPE(Steps)

namespace {

// Two targets, so tests can check that what happens to one leaves the other alone.
const QString target = QStringLiteral("127.1.2.10");
const QString other = QStringLiteral("127.1.2.11");

QByteArray labels(const QString &address, const QByteArray &name = QByteArray())
{
    return "{target=\"" + address.toLatin1() + "\",name=\"" + name + "\"}";
}

// Always the first target, without a name. The bound is text, so it has to be spelled as in the
// exposition: 0.000725, not 7.25e-4.
QByteArray bucket(const QByteArray &le)
{
    return "zentiro_rtt_seconds_bucket{target=\"" + target.toLatin1() + "\",name=\"\",le=\"" + le + "\"}";
}

} // namespace

// Has no members to share: each test makes its own MetricsStore, so the order of the tests doesn't
// matter.
class TestMetricsStore : public QObject
{
    Q_OBJECT

private slots:
    void countsProbesAndReplies_data();
    void countsProbesAndReplies();
    void histogramBuckets_data();
    void histogramBuckets();
    void bucketsAreCumulativeUpToCount();
    void millisecondsCountedAsTheirSeconds();
    void removedTargetLosesItsSeries();
    void nameLabelIsEscaped_data();
    void nameLabelIsEscaped();
    void longNameIsCut_data();
    void longNameIsCut();
    void upOnlyWhileKnown_data();
    void upOnlyWhileKnown();
    void buildInfo();
    void familiesDescribedOnce_data();
    void familiesDescribedOnce();
    void recordsFromManyThreadsWhileScraped();
};

void TestMetricsStore::countsProbesAndReplies_data()
{
    // A latency of -1 is a lost probe, while 0 is a reply. So {3, 0, 1200} counts 3 and 3, and
    // {-1, 5, -1, 7} counts 4 probes but 2 replies.
    QTest::addColumn<QList<int>>("latencies");
    QTest::addColumn<QByteArray>("probes");
    QTest::addColumn<QByteArray>("replies");
    QTest::newRow("answered") << QList<int>{3, 0, 1200} << QByteArray("3") << QByteArray("3");
    QTest::newRow("lost") << QList<int>{-1, -1} << QByteArray("2") << QByteArray("0");
    QTest::newRow("both") << QList<int>{-1, 5, -1, 7} << QByteArray("4") << QByteArray("2");
}

void TestMetricsStore::countsProbesAndReplies()
{
    QFETCH(QList<int>, latencies);
    QFETCH(QByteArray, probes);
    QFETCH(QByteArray, replies);
    MetricsStore store;
    for (int latency : latencies)
        store.recordResult(target, latency);
    // One result for the second target, which must not show up in the counts of the first.
    store.recordResult(other, 1);
    // Name and state changes, as when probing stops and starts, keep the counts.
    store.setUp(target, -1);
    // The null name leaves the label empty, so the series is still found under labels(target).
    store.setName(target, QString());
    const QByteArray text = store.exposition();
    QCOMPARE(sampleValue(text, "zentiro_probes_total" + labels(target)), probes);
    QCOMPARE(sampleValue(text, "zentiro_replies_total" + labels(target)), replies);
    // Lost probes have no round trip, so the histogram holds as many observations as there were
    // replies.
    QCOMPARE(sampleValue(text, "zentiro_rtt_seconds_count" + labels(target)), replies);
    QCOMPARE(sampleValue(text, "zentiro_probes_total" + labels(other)), QByteArray("1"));
}

void TestMetricsStore::histogramBuckets_data()
{
    QTest::addColumn<Steps>("record");
    QTest::addColumn<QByteArray>("le");
    QTest::addColumn<QByteArray>("count");
    QTest::addColumn<QByteArray>("sum");
    // The lost probe must add nothing, which leaves 0 + 1 + 3 + 50 = 54 ms, the sum of 0.054 s in
    // the rows that use these steps.
    const Steps milliseconds = [](MetricsStore &store) {
        for (int latency : {0, 1, 3, 50, -1})
            store.recordResult(target, latency);
    };
    QTest::newRow("0 ms in the lowest bucket") << milliseconds << QByteArray("0.0001") << QByteArray("1")
                                               << QByteArray("0.054");
    // Buckets are cumulative: only the 0 ms reply is at or below 0.725 ms. At the next bound, 1.01
    // ms, the 1 ms reply joins it and the count is 2.
    QTest::newRow("1 ms not below 0.725 ms") << milliseconds << QByteArray("0.000725") << QByteArray("1")
                                             << QByteArray("0.054");
    QTest::newRow("1 ms below 1.01 ms") << milliseconds << QByteArray("0.00101") << QByteArray("2")
                                        << QByteArray("0.054");
    QTest::newRow("3 ms below 3.78 ms") << milliseconds << QByteArray("0.00378") << QByteArray("3")
                                        << QByteArray("0.054");
    QTest::newRow("50 ms below 53 ms") << milliseconds << QByteArray("0.053") << QByteArray("4")
                                       << QByteArray("0.054");
    // Recorded in seconds to hit a bound exactly. Bounds are inclusive, so the reply belongs to
    // le=0.0274 and not to le=0.0197.
    const Steps onBound = [](MetricsStore &store) { store.recordResultSeconds(target, 0.0274); };
    QTest::newRow("on a bound: in that bucket") << onBound << QByteArray("0.0274") << QByteArray("1")
                                                << QByteArray("0.0274");
    QTest::newRow("on a bound: not the one below") << onBound << QByteArray("0.0197") << QByteArray("0")
                                                   << QByteArray("0.0274");
    // 2500 ms is above the last finite bound, so the reply shows only in +Inf, yet it still goes
    // into the sum.
    const Steps slow = [](MetricsStore &store) { store.recordResult(target, 2500); };
    QTest::newRow("above 2 s: not in le=2") << slow << QByteArray("2") << QByteArray("0") << QByteArray("2.5");
    QTest::newRow("above 2 s: in +Inf") << slow << QByteArray("+Inf") << QByteArray("1") << QByteArray("2.5");
}

void TestMetricsStore::histogramBuckets()
{
    QFETCH(Steps, record);
    QFETCH(QByteArray, le);
    QFETCH(QByteArray, count);
    QFETCH(QByteArray, sum);
    MetricsStore store;
    record(store);
    const QByteArray text = store.exposition();
    QCOMPARE(sampleValue(text, bucket(le)), count);
    // Compared as numbers, so the spelling of the sum is left open. QCOMPARE also allows doubles a
    // tiny rounding difference.
    QCOMPARE(sampleValue(text, "zentiro_rtt_seconds_sum" + labels(target)).toDouble(), sum.toDouble());
}

void TestMetricsStore::bucketsAreCumulativeUpToCount()
{
    MetricsStore store;
    // 0, 7, 14 and so on up to 2198 ms: 315 replies spread over the buckets, some of them above 2
    // s.
    for (int latency = 0; latency < 2200; latency += 7)
        store.recordResult(target, latency);
    const QByteArray text = store.exposition();
    // Without its closing brace the label set is a prefix of every bucket line of the target,
    // whatever its le.
    const QByteArrayList lines = linesStartingWith(text, "zentiro_rtt_seconds_bucket" + labels(target).chopped(1));
    // The finite bounds plus +Inf.
    QCOMPARE(lines.size(), int(MetricsStore::rttBucketCount) + 1);
    qlonglong previous = 0;
    for (std::size_t i = 0; i < MetricsStore::rttBucketCount; ++i) {
        const QByteArray le = MetricsStore::rttBucketLabels()[i];
        // The lines have to come in the order of rttBucketLabels(), with the bounds spelled the
        // same way.
        QVERIFY2(lines[int(i)].contains("le=\"" + le + "\""), lines[int(i)].constData());
        const qlonglong value = lines[int(i)].split(' ').last().toLongLong();
        // Each bucket includes the ones below it, so a count may stay level but never drop.
        QVERIFY2(value >= previous, lines[int(i)].constData());
        previous = value;
    }
    QVERIFY(lines.last().contains("le=\"+Inf\""));
    const QByteArray count = sampleValue(text, "zentiro_rtt_seconds_count" + labels(target));
    // +Inf takes in every reply and so has to equal the count of the histogram.
    QCOMPARE(lines.last().split(' ').last(), count);
    QCOMPARE(count, QByteArray::number(2200 / 7 + 1));
    // Strictly less, because the replies above 2 s are in no finite bucket. Equality would mean
    // they had been put into the last one.
    QVERIFY(previous < count.toLongLong());
}

// Whole milliseconds take a quicker way to their bucket than a time in
// seconds: every one up to past the last bound lands where its seconds do.
void TestMetricsStore::millisecondsCountedAsTheirSeconds()
{
    // The last bound is at 2000 ms, so the loop covers it, the values next to it and a little
    // beyond.
    constexpr int beyondLastBoundMs = 2002;
    for (int ms = 0; ms <= beyondLastBoundMs; ++ms) {
        // Two new stores for each value, so a wrong bucket can't be evened out by another value.
        MetricsStore inSeconds;
        MetricsStore inMilliseconds;
        inSeconds.recordResultSeconds(target, ms / 1000.0);
        inMilliseconds.recordResult(target, ms);
        // Compares the whole text, so the sum and the counters have to agree as well as the
        // buckets.
        QCOMPARE(inMilliseconds.exposition(), inSeconds.exposition());
    }
}

void TestMetricsStore::removedTargetLosesItsSeries()
{
    MetricsStore store;
    // Gives the target counters, a histogram, a name and a state, so removing it has something of
    // each kind to clear.
    store.recordResult(target, 4);
    store.setName(target, QStringLiteral("router"));
    store.setUp(target, 1);
    store.recordResult(other, 4);
    store.removeTarget(target);
    QByteArray text = store.exposition();
    QVERIFY2(!text.contains("target=\"" + target.toLatin1() + '"'), text.constData());
    QCOMPARE(sampleValue(text, "zentiro_probes_total" + labels(other)), QByteArray("1"));

    // Added again, it starts from nothing.
    store.recordResult(target, -1);
    // Each exposition is a copy of that moment, so it has to be rendered again.
    text = store.exposition();
    // The earlier probe must not come back: one lost probe since the removal gives 1 probe and 0
    // replies.
    QCOMPARE(sampleValue(text, "zentiro_probes_total" + labels(target)), QByteArray("1"));
    QCOMPARE(sampleValue(text, "zentiro_replies_total" + labels(target)), QByteArray("0"));
}

void TestMetricsStore::nameLabelIsEscaped_data()
{
    // The label column holds the bytes expected between the quotes. Both columns are C++ literals,
    // so C:\share is expected as C:\\share.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("label");
    QTest::newRow("plain") << QStringLiteral("core router") << QByteArray("core router");
    QTest::newRow("quote") << QStringLiteral("the \"big\" one") << QByteArray("the \\\"big\\\" one");
    QTest::newRow("backslash") << QStringLiteral("C:\\share") << QByteArray("C:\\\\share");
    QTest::newRow("newline") << QStringLiteral("two\nlines") << QByteArray("two\\nlines");
    // Three special characters in a row become six. Escaping the backslash after the others would
    // double the backslashes they had just been given. The last two characters pass through as
    // UTF-8, three bytes each.
    QTest::newRow("all, as UTF-8") << QStringLiteral("\\\"\n\u8def\u7531")
                                   << QByteArray("\\\\\\\"\\n\xe8\xb7\xaf\xe7\x94\xb1");
}

void TestMetricsStore::nameLabelIsEscaped()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, label);
    MetricsStore store;
    store.setName(target, name);
    store.recordResult(target, 1);
    const QByteArray text = store.exposition();
    QCOMPARE(sampleValue(text, "zentiro_probes_total" + labels(target, label)), QByteArray("1"));
    // A raw newline would have started a line of its own.
    QVERIFY2(linesStartingWith(text, "lines").isEmpty(), text.constData());
}

void TestMetricsStore::longNameIsCut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("label");
    // The limit counts whole characters, neither bytes nor UTF-16 units: the rows below keep this
    // many characters of three bytes, and this many surrogate pairs.
    const int most = MetricsStore::maxLabelCharacters;
    const QString road = QStringLiteral("\u8def");
    const QString antenna = QString::fromUtf8("\xf0\x9f\x93\xa1"); // a surrogate pair
    // A name exactly at the limit stays untouched.
    QTest::newRow("just short enough") << QString(most, QLatin1Char('a')) << QByteArray(most, 'a');
    QTest::newRow("100 KB") << QString(100 * 1024, QLatin1Char('a')) << QByteArray(most, 'a');
    QTest::newRow("three bytes a character")
        << road.repeated(50000) << road.repeated(most).toUtf8();
    // The pair is the last character that fits. Counting UTF-16 units would cut it in half and
    // leave a lone surrogate, which has no valid UTF-8 form.
    QTest::newRow("a surrogate pair where it is cut")
        << QString(most - 1, QLatin1Char('a')) + antenna.repeated(30000)
        << QByteArray(most - 1, 'a') + antenna.toUtf8();
    QTest::newRow("surrogate pairs all along")
        << antenna.repeated(30000) << antenna.repeated(most).toUtf8();
    // The quote is the last character kept, and its backslash is added afterwards. The label may
    // therefore be longer than the limit, and no escape is ever split.
    QTest::newRow("escaped after the cut")
        << QString(most - 1, QLatin1Char('a')) + QStringLiteral("\"\\\n").repeated(1000)
        << QByteArray(most - 1, 'a') + "\\\"";
}

void TestMetricsStore::longNameIsCut()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, label);
    MetricsStore store;
    store.setName(target, name);
    store.recordResult(target, 1);
    store.setUp(target, 1);
    const QByteArray text = store.exposition(true);
    // The cut label has to be the same in every family, or a scraper would see two different
    // targets.
    QCOMPARE(sampleValue(text, "zentiro_probes_total" + labels(target, label)), QByteArray("1"));
    QCOMPARE(sampleValue(text, "zentiro_target_up" + labels(target, label)), QByteArray("1"));
    // The name is repeated on each line of the target, buckets included, so an uncut one of 100 KB
    // would go far past this size.
    QVERIFY2(text.size() < 64 * 1024, QByteArray::number(text.size()).constData());
}

void TestMetricsStore::upOnlyWhileKnown_data()
{
    QTest::addColumn<QList<int>>("states");
    // A null value means that no sample may appear at all, which is different from a sample of 0.
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("never known") << QList<int>{} << QByteArray();
    QTest::newRow("up") << QList<int>{1} << QByteArray("1");
    QTest::newRow("down") << QList<int>{1, 0} << QByteArray("0");
    // -1 takes the state back, so the sample goes away instead of keeping its last value.
    QTest::newRow("unknown again") << QList<int>{1, -1} << QByteArray();
}

void TestMetricsStore::upOnlyWhileKnown()
{
    QFETCH(QList<int>, states);
    QFETCH(QByteArray, value);
    MetricsStore store;
    // The target exists through its probe, so a missing state sample is due to the unknown state
    // and not to a missing target.
    store.recordResult(target, 1);
    for (int state : states)
        store.setUp(target, state);
    const QByteArray text = store.exposition();
    QCOMPARE(sampleValue(text, "zentiro_target_up" + labels(target)), value);
    // With the brace in the prefix only samples are counted, not the HELP and TYPE lines, which
    // start with a hash sign.
    QCOMPARE(linesStartingWith(text, "zentiro_target_up{").size(), value.isNull() ? 0 : 1);
}

void TestMetricsStore::buildInfo()
{
    // An empty store: the build information doesn't depend on any target.
    const QByteArray text = MetricsStore().exposition();
    const QString version = MetricsStore::programVersion();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch(),
             qPrintable(version));
    // qVersion() is the Qt version loaded at run time, which can differ from the one the program
    // was built with.
    QCOMPARE(sampleValue(text, "zentiro_build_info{version=\"" + version.toLatin1() + "\",qt=\""
                                   + QByteArray(qVersion()) + "\"}"),
             QByteArray("1"));
}

void TestMetricsStore::familiesDescribedOnce_data()
{
    QTest::addColumn<bool>("openMetrics");
    QTest::addColumn<QByteArrayList>("types");
    QTest::addColumn<QByteArray>("end");
    // The plain format describes a counter under its sample name, _total included. The build
    // information comes last and has the value 1, so the text ends with it.
    QTest::newRow("0.0.4") << false
                           << QByteArrayList{"zentiro_probes_total counter", "zentiro_replies_total counter",
                                             "zentiro_rtt_seconds histogram", "zentiro_target_up gauge",
                                             "zentiro_build_info gauge"}
                           << QByteArray("} 1\n");
    // OpenMetrics describes the counter without _total, which only its samples carry, and requires
    // the closing EOF line.
    QTest::newRow("OpenMetrics") << true
                                 << QByteArrayList{"zentiro_probes counter", "zentiro_replies counter",
                                                   "zentiro_rtt_seconds histogram", "zentiro_target_up gauge",
                                                   "zentiro_build_info gauge"}
                                 << QByteArray("} 1\n# EOF\n");
}

void TestMetricsStore::familiesDescribedOnce()
{
    QFETCH(bool, openMetrics);
    QFETCH(QByteArrayList, types);
    QFETCH(QByteArray, end);
    MetricsStore store;
    // Two targets, so a description written once per target would show up as a duplicate.
    store.recordResult(target, 1);
    store.recordResult(other, 1);
    store.setUp(other, 1);
    const QByteArray text = store.exposition(openMetrics);
    QByteArrayList typeLines;
    for (const QByteArray &type : types)
        typeLines.append("# TYPE " + type);
    // Compares the full list, so the order counts and an extra family fails as well.
    QCOMPARE(linesStartingWith(text, "# TYPE "), typeLines);
    for (const QByteArray &type : types) {
        const QByteArray family = type.split(' ').first();
        // The space after the name keeps it from matching a longer family name that starts the
        // same way.
        QCOMPARE(linesStartingWith(text, "# TYPE " + family + ' ').size(), 1);
        QCOMPARE(linesStartingWith(text, "# HELP " + family + ' ').size(), 1);
    }
    QVERIFY2(text.endsWith(end), text.right(40).constData());
}

void TestMetricsStore::recordsFromManyThreadsWhileScraped()
{
    constexpr int threads = 4;
    constexpr int results = 20000;
    MetricsStore store;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // The store is shared by reference, but i is copied, because the loop goes on changing it
        // while the thread runs.
        workers.emplace_back([&store, i] {
            // Even n are lost probes and odd ones are replies of i ms. n % 3 spreads them over
            // three addresses that all the threads share, so they compete for the same counters.
            for (int n = 0; n < results; ++n)
                store.recordResult(QStringLiteral("127.1.2.%1").arg(10 + n % 3), n % 2 ? i : -1);
        });
    }
    int scrapes = 0;
    // Renders the text while the workers are still recording, so reading and writing overlap.
    for (; scrapes < 50; ++scrapes)
        QVERIFY(store.exposition().contains("zentiro_build_info"));
    // The totals are final only once every worker has ended, so the text to be counted is rendered
    // after this.
    for (std::thread &worker : workers)
        worker.join();
    const QByteArray text = store.exposition();
    qlonglong probes = 0;
    qlonglong replies = 0;
    // Adds up the three targets. Which share each one got doesn't matter, only that nothing was
    // lost in between.
    for (const QByteArray &line : linesStartingWith(text, "zentiro_probes_total{"))
        probes += line.split(' ').last().toLongLong();
    for (const QByteArray &line : linesStartingWith(text, "zentiro_replies_total{"))
        replies += line.split(' ').last().toLongLong();
    // 4 threads of 20000 make 80000 probes. Half the n are odd, so 40000 replies, and a single
    // lost update would break the equality.
    QCOMPARE(probes, qlonglong(threads) * results);
    QCOMPARE(replies, qlonglong(threads) * results / 2);
}

// A QCoreApplication is enough here, as nothing needs a display. The generated moc file has to
// follow the class it belongs to.
QTEST_GUILESS_MAIN(TestMetricsStore)
#include "tst_metricsstore.moc"
