// SPDX-License-Identifier: MIT
// The samples on disk, with the real database: blocks, restarts, damaged
// files, retention, the minutes' aggregates and a kill during writing.
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <thread>

#include <sqlite3.h>

#include "core/monitoringcore.h"
#include "history/samplehistory.h"
#include "store/houraggregate.h"
#include "store/latencysketch.h"
#include "store/minuteaggregate.h"
#include "store/sampleblock.h"
#include "store/sampledatabase.h"
#include "store/samplestore.h"
#include "store/storereport.h"

// Needed so that lists of samples can be test data columns.
Q_DECLARE_METATYPE(QVector<StoredSample>)

namespace {
constexpr qint64 minuteMs = MinuteAggregate::minuteMs;
constexpr qint64 dayMs = 24 * 60 * minuteMs;
// A minute's start, well in the past, so that nothing depends on today.
constexpr qint64 startMs = 1700000040000;
// Limits the waits for the child process, so a hanging child fails the test instead of blocking
// it.
constexpr int generousMs = 30000;
const QString target = QStringLiteral("192.0.2.7");
// killDuringWriting() passes this option to its own executable, and main() looks for it; both use
// this one constant.
const char *const writerOption = "--kill-test-writer";
constexpr int writerTargets = 8;
constexpr int writerStepMs = 50;
constexpr int writesBeforeKill = 3;
// The writer adds a round about every 50 ms, so this allows the last 40 rounds or so to be missing
// after a kill.
constexpr qint64 lossAllowedMs = 2000;

// One sample a second from from, the latencies given (-1 lost).
QVector<StoredSample> everySecond(qint64 fromMs, const QVector<qint64> &micros)
{
    QVector<StoredSample> samples;
    // Arrivals are shifted by 0, 7 or 14 ms in turn, so the gaps are uneven: 0, 1007, 2014, 3000.
    // The shift is small enough to keep the order and to leave 60 samples within their minute, the
    // last at 59,014 ms.
    for (int index = 0; index < micros.size(); ++index)
        samples.append({fromMs + index * 1000 + (index % 3) * 7, micros.at(index)});
    return samples;
}

// Adding alone does not make samples readable at a known moment; the tests call flush() before
// they read them back.
void addAll(SampleStore &store, const QString &address, const QVector<StoredSample> &samples)
{
    for (const StoredSample &sample : samples)
        store.add(address, sample.timeMs, sample.micros);
}

// The exact q-quantile by nearest rank.
double exactQuantile(QVector<qint64> values, double q)
{
    // The list is passed by value, so sorting it leaves the caller's order alone. It must not be
    // empty.
    std::sort(values.begin(), values.end());
    // With three values and q 0.5 the product 1.5 is rounded up to rank 2, the middle value, at
    // index 1. The lower limit of 1 keeps the index valid for q 0.
    const int rank = qMax(1, int(std::ceil(q * values.size())));
    return double(values.at(rank - 1));
}

// A child that writes samples of several targets until it is killed.
int runWriter(const QString &folder)
{
    SampleStore store({folder});
    // The direct connection prints in whichever thread emits the signal. This thread never gets to
    // an event loop, so a queued call would not be delivered.
    QObject::connect(&store, &SampleStore::written, &store, [] {
        std::printf("written\n");
        // Output to a pipe is buffered, and a killed process loses what it has not flushed. The
        // parent relies on these lines.
        std::fflush(stdout);
    }, Qt::DirectConnection);
    store.start();
    // There is no way out of this loop; the parent ends the process.
    for (;;) {
        // One time serves the whole round, and it is printed only after each target has its
        // sample. The parent can therefore expect the same last time for each of them.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int index = 0; index < writerTargets; ++index)
            store.add(QStringLiteral("192.0.2.%1").arg(index + 1), now, 300 + index);
        std::printf("added %lld\n", static_cast<long long>(now));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(writerStepMs));
    }
}
} // namespace

// Each test works on real files in a folder of its own. Restarts are played by destroying one
// store and opening another on the same folder.
class TestSampleStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void blockRoundTrip_data();
    void blockRoundTrip();
    void blockIsCompact();
    void damagedBlockReadsEmpty();
    void restartContinues();
    void historyContinuesAfterRestart();
    void damagedFileMovedAside_data();
    void damagedFileMovedAside();
    void retentionKeepsAggregates();
    void aggregatesMatchSamples_data();
    void aggregatesMatchSamples();
    void hourlyRollUpMatchesMinutes_data();
    void hourlyRollUpMatchesMinutes();
    void oldFileGainsRollUp();
    void killDuringWriting();
    void reportRow_data();
    void reportRow();
    void reportWorstFirst();

private:
    // Replacing the pointer in init() destroys the previous folder object, which removes the files
    // of the test before.
    std::unique_ptr<QTemporaryDir> folder;
};

void TestSampleStore::init()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
}

void TestSampleStore::blockRoundTrip_data()
{
    QTest::addColumn<QVector<StoredSample>>("samples");
    QTest::newRow("steady LAN") << everySecond(startMs, {310, 305, 320, 298, 301, 290});
    QTest::newRow("losses between") << everySecond(startMs, {-1, 2500, -1, -1, 2600, 120000});
    // A round trip of 0 µs is an answer and must not come back as a loss, which is -1. The large
    // falls and rises also make neighbouring values differ widely.
    QTest::newRow("slow, then fast") << everySecond(startMs, {1999999, 3, 0, 1500000});
    // Two samples share one time, and the last falls on the final millisecond of the minute,
    // 59,999.
    QTest::newRow("several in one second")
        << QVector<StoredSample>{{startMs, 10}, {startMs, 11}, {startMs + 5, -1}, {startMs + 59999, 9}};
    QTest::newRow("empty") << QVector<StoredSample>();
}

void TestSampleStore::blockRoundTrip()
{
    QFETCH(QVector<StoredSample>, samples);
    // The minute's start is given to both calls, and decoding uses the same one as encoding.
    const QByteArray blob = SampleBlock::encode(startMs, samples);
    QCOMPARE(SampleBlock::decode(startMs, blob), samples);
}

void TestSampleStore::blockIsCompact()
{
    // A LAN target's minute: round trips wandering about 300 µs, arrivals a
    // few milliseconds off the second, one reply lost.
    QRandomGenerator random(34);
    QVector<StoredSample> samples;
    // The fixed seed gives the same samples on each run, so the size checked below does not vary.
    qint64 level = 300;
    for (int second = 0; second < 60; ++second) {
        // The level moves by -20 to 20 µs a second and is held between 80 and 2000.
        level = std::clamp<qint64>(level + random.bounded(41) - 20, 80, 2000);
        const qint64 micros = second == 17 ? -1 : level + random.bounded(60);
        // The shift is -3 to 3 ms, so the first sample may lie a little before the minute's start.
        // The block has to keep such a time as well.
        samples.append({startMs + second * 1000 + random.bounded(7) - 3, micros});
    }
    const QByteArray blob = SampleBlock::encode(startMs, samples);
    // For these 60 samples the limit is 120 bytes; the size is shown when the check fails.
    QVERIFY2(blob.size() <= 2 * samples.size(), qPrintable(QString::number(blob.size())));
    QCOMPARE(SampleBlock::decode(startMs, blob), samples);
}

void TestSampleStore::damagedBlockReadsEmpty()
{
    const QByteArray blob = SampleBlock::encode(startMs, everySecond(startMs, {300, 310, 320}));
    // With one byte missing at the end, the result is empty rather than the samples that could
    // still be read.
    QCOMPARE(SampleBlock::decode(startMs, blob.left(blob.size() - 1)), QVector<StoredSample>());
    QCOMPARE(SampleBlock::decode(startMs, QByteArray("\xff\xff\xff", 3)), QVector<StoredSample>());
}

void TestSampleStore::restartContinues()
{
    // The runs cover seconds 10 to 13 and 20 to 23 of one minute, so both belong to the same
    // block.
    const QVector<StoredSample> before = everySecond(startMs + 10000, {300, -1, 320, 330});
    const QVector<StoredSample> after = everySecond(startMs + 20000, {340, 350, -1, 360});
    {
        // The inner scope destroys the first store before the second one opens the file.
        SampleStore store({folder->path()});
        addAll(store, target, before);
        QVERIFY(store.flush());
    }
    // The second run's samples continue the same minute's block.
    SampleStore store({folder->path()});
    addAll(store, target, after);
    QVERIFY(store.flush());
    // The samples of both runs must come back as one list in order. A block that was replaced
    // instead of continued would hold only the last four.
    QCOMPARE(store.samples(target, startMs, startMs + minuteMs), before + after);
    const QVector<MinuteAggregate> minutes = store.aggregates(target, startMs, startMs + minuteMs);
    // One aggregate covers both runs: four samples each make 8 sent, and one loss in each makes 2
    // lost.
    QCOMPARE(minutes.size(), 1);
    QCOMPARE(minutes.first().sent, qint64(8));
    QCOMPARE(minutes.first().lost, qint64(2));
}

void TestSampleStore::historyContinuesAfterRestart()
{
    // Both cores read this variable through their clocks, so time goes on from one run to the
    // next.
    qint64 now = startMs;
    // As a worker does: each result's microseconds queued just before it.
    const auto feed = [&](MonitoringCore &core, const QVector<int> &latencies) {
        const auto measures = std::make_shared<MeasureQueue>();
        core.takeMeasuresFrom(target, measures);
        for (int latency : latencies) {
            now += 1000;
            // A latency of 2 ms becomes 2250 µs. The extra 250 shows whether the history holds the
            // queued measure or only the rounded milliseconds.
            measures->put({latency >= 0 ? qint64(latency) * 1000 + 250 : -1, latency < 0});
            core.result(target, latency);
        }
    };
    {
        MonitoringCore core;
        core.setClock([&] { return now; });
        core.setStore(folder->path(), SampleStore::defaultRawDays);
        feed(core, {1, -1, 2});
        // The samples must be on disk before this core goes away, as the next one can get them
        // only from there.
        QVERIFY(core.sampleStore()->flush());
    }
    MonitoringCore core;
    core.setClock([&] { return now; });
    core.setStore(folder->path(), SampleStore::defaultRawDays);
    // A single result in the second run must be enough to find the three earlier samples in the
    // history too.
    feed(core, {3});
    const SampleHistory *history = core.histories().find(target);
    QVERIFY(history);
    QVector<qint64> micros;
    for (int index = 0; index < history->size(); ++index)
        micros.append(history->at(index).micros);
    QCOMPARE(micros, (QVector<qint64>{1250, -1, 2250, 3250}));
    // The clock advances before each result, so the first sample of the first run lies one second
    // after startMs.
    QCOMPARE(history->at(0).timeMs, startMs + 1000);
}

// The first case overwrites the start of the file, so it is no longer recognisable as a database.
// The second keeps the header, and the damage shows only when later pages are read.
void TestSampleStore::damagedFileMovedAside_data()
{
    QTest::addColumn<bool>("wasStore");
    QTest::newRow("not a database at all") << false;
    QTest::newRow("a store with its pages overwritten") << true;
}

void TestSampleStore::damagedFileMovedAside()
{
    QFETCH(bool, wasStore);
    const QString path = SampleStore::fileName(folder->path());
    // SQLite's usual page size: seeking this far skips the first page, which holds the file
    // header.
    const qint64 pageSize = 4096;
    if (wasStore) {
        SampleStore store({folder->path()});
        // Fifty targets give the file content in the pages that are overwritten below.
        for (int index = 0; index < 50; ++index)
            addAll(store, QStringLiteral("192.0.2.%1").arg(index), everySecond(startMs, {1, 2, 3}));
        QVERIFY(store.flush());
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The header stays: the damage lies in the pages behind it.
        file.seek(wasStore ? pageSize : 0);
        // Two pages of one repeated byte: offsets 0 to 8191 in the first case, 4096 to 12,287 in
        // the second.
        file.write(QByteArray(int(pageSize * 2), '\x5a'));
    }
    // If a write-ahead log were left behind, SQLite could take intact pages from it and hide the
    // damage.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));

    SampleStore store({folder->path()});
    // The spy is connected before start(), so it also catches a report made while the file is
    // being opened.
    QSignalSpy told(&store, &SampleStore::happened);
    store.start();
    addAll(store, target, everySecond(startMs, {300, 310}));
    QVERIFY(store.flush());
    // The damage is reported once, with the kind of event first and the new place of the old file
    // second.
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.first().at(0).value<SampleStore::Event>(), SampleStore::Event::Replaced);
    const QString movedTo = told.first().at(1).toString();
    QVERIFY2(movedTo.startsWith(path + QStringLiteral(".damaged-")), qPrintable(movedTo));
    QVERIFY(QFile::exists(movedTo));
    // The store goes on with a new file in the old place, and samples added after the start are
    // kept there.
    QCOMPARE(store.samples(target, startMs, startMs + minuteMs), everySecond(startMs, {300, 310}));
}

void TestSampleStore::retentionKeepsAggregates()
{
    // One day more than the raw samples are kept for.
    const qint64 laterMs = startMs + (SampleStore::defaultRawDays + 1) * dayMs;
    SampleStore store({folder->path()});
    addAll(store, target, everySecond(startMs, {300, -1, 320}));
    QVERIFY(store.flush());
    // The samples are still there after the first flush, so what removes them below is the arrival
    // of the much later one.
    QCOMPARE(store.samples(target, startMs, startMs + minuteMs).size(), 3);
    addAll(store, target, everySecond(laterMs, {400}));
    QVERIFY(store.flush());

    // The raw samples have gone, but the minute's aggregate still knows of 3 sent and a maximum of
    // 320 µs.
    QCOMPARE(store.samples(target, startMs, startMs + minuteMs), QVector<StoredSample>());
    const QVector<MinuteAggregate> old = store.aggregates(target, startMs, startMs + minuteMs);
    QCOMPARE(old.size(), 1);
    QCOMPARE(old.first().sent, qint64(3));
    QCOMPARE(old.first().maxMicros, qint64(320));
    QCOMPARE(store.samples(target, laterMs, laterMs + minuteMs).size(), 1);
}

void TestSampleStore::aggregatesMatchSamples_data()
{
    QTest::addColumn<QVector<StoredSample>>("samples");
    QVector<qint64> lan;
    // The latencies run through 250 to 449 µs in a mixed order: 250, 287, 324 and so on. No value
    // repeats within the 150, which gives clear quantiles.
    for (int index = 0; index < 150; ++index)
        lan.append(250 + (index * 37) % 200);
    QTest::newRow("two and a half minutes") << everySecond(startMs, lan);
    QVector<qint64> lossy = lan;
    // Indexes 0, 4, 8 and so on are lost, 38 of the 150, so the very first sample is a loss.
    for (int index = 0; index < lossy.size(); index += 4)
        lossy[index] = -1;
    QTest::newRow("every fourth lost") << everySecond(startMs, lossy);
    // Seventy losses fill one minute and put ten samples into the next. Neither has an answer,
    // which leads to the branch for a minimum of -1.
    QTest::newRow("all lost") << everySecond(startMs, QVector<qint64>(70, -1));
    // Probing paused for five minutes between two runs.
    QTest::newRow("a pause") << everySecond(startMs + 30000, lan.mid(0, 50))
                                    + everySecond(startMs + 6 * minuteMs, lan.mid(50, 40));
    // Values from 40 to 800,000 µs in a single minute test the sketch far beyond a narrow range.
    QTest::newRow("wide spread") << everySecond(startMs, {90, 120000, 2500, 800000, 40, 5000, -1});
}

void TestSampleStore::aggregatesMatchSamples()
{
    QFETCH(QVector<StoredSample>, samples);
    SampleStore store({folder->path()});
    addAll(store, target, samples);
    QVERIFY(store.flush());
    // The end of the range is the last sample's own time, so the comparison below holds only if
    // the end is included.
    const qint64 endMs = samples.last().timeMs;
    const QVector<StoredSample> stored = store.samples(target, startMs, endMs);
    QCOMPARE(stored, samples);

    const QVector<MinuteAggregate> minutes = store.aggregates(target, startMs, endMs);
    // Adds up what the returned minutes cover. The checks in the loop look at each minute alone
    // and would not notice one that is missing.
    qint64 counted = 0;
    for (const MinuteAggregate &minute : minutes) {
        QVector<qint64> answered;
        qint64 sent = 0;
        for (const StoredSample &sample : stored) {
            // A minute includes its start but not its end, so a sample exactly on the boundary
            // belongs to the next one.
            if (sample.timeMs < minute.startMs || sample.timeMs >= minute.startMs + minuteMs)
                continue;
            ++sent;
            if (!sample.lost())
                answered.append(sample.micros);
        }
        counted += sent;
        QCOMPARE(minute.sent, sent);
        QCOMPARE(minute.lost, sent - answered.size());
        // Without an answer there is no smallest element to read, and the aggregate marks this
        // with -1.
        if (answered.isEmpty()) {
            QCOMPARE(minute.minMicros, qint64(-1));
            continue;
        }
        QCOMPARE(minute.minMicros, *std::min_element(answered.begin(), answered.end()));
        QCOMPARE(minute.maxMicros, *std::max_element(answered.begin(), answered.end()));
        QCOMPARE(minute.sumMicros, std::accumulate(answered.begin(), answered.end(), qint64(0)));
        for (double q : {0.5, 0.95, 0.99}) {
            const double exact = exactQuantile(answered, q);
            const double sketched = minute.sketch.quantile(q);
            // The sketch may be off by half a bucket's relative width plus 1 µs for rounding. If
            // the ratio were 1.02, an exact value of 300 µs would allow a difference of 4.
            QVERIFY2(std::abs(sketched - exact) <= exact * (LatencySketch::ratio - 1.0) / 2 + 1,
                     qPrintable(QStringLiteral("q %1: %2 against %3").arg(q).arg(sketched).arg(exact)));
        }
    }
    QCOMPARE(counted, qint64(samples.size()));
}

void TestSampleStore::hourlyRollUpMatchesMinutes_data()
{
    QTest::addColumn<QVector<StoredSample>>("samples");
    QVector<qint64> lan;
    for (int index = 0; index < 150; ++index)
        lan.append(250 + (index * 37) % 200);
    QVector<qint64> lossy = lan;
    // Every third sample is lost, 50 of the 150.
    for (int index = 0; index < lossy.size(); index += 3)
        lossy[index] = -1;
    // startMs is 14 minutes into its hour: these runs cross into the next.
    const qint64 crossing = startMs + 44 * minuteMs;
    // The run starts at minute 58 of the hour: 120 samples fall into minutes 58 and 59 and the
    // other 30 into the next hour.
    QTest::newRow("across an hour") << everySecond(crossing, lan);
    QTest::newRow("every third lost") << everySecond(crossing, lossy);
    // Minute 58 is answered, minute 59 is lost throughout, and the next hour begins with 30
    // answers. The first hour therefore has 120 sent and 60 lost.
    QTest::newRow("a lost minute") << everySecond(crossing, lan.mid(0, 60))
                                           + everySecond(crossing + minuteMs, QVector<qint64>(60, -1))
                                           + everySecond(crossing + 2 * minuteMs, lan.mid(0, 30));
    // Minute 14 and minutes 44 to 46 of the same hour have samples; the cells between them must
    // stay empty.
    QTest::newRow("a gap of half an hour") << everySecond(startMs, lan.mid(0, 40))
                                                   + everySecond(startMs + 30 * minuteMs, lan);
    // The second run falls into minute 19 two hours later, so a whole hour without samples lies
    // between.
    QTest::newRow("two hours apart") << everySecond(startMs, {300, -1, 900})
                                             + everySecond(startMs + 125 * minuteMs, {40, 5000});
}

void TestSampleStore::hourlyRollUpMatchesMinutes()
{
    QFETCH(QVector<StoredSample>, samples);
    SampleStore store({folder->path()});
    addAll(store, target, samples);
    QVERIFY(store.flush());
    const qint64 fromMs = samples.first().timeMs;
    const qint64 toMs = samples.last().timeMs;
    // The minutes are read an hour wider on both sides. Otherwise a minute that starts before the
    // first sample could be missing from the comparison.
    const QVector<MinuteAggregate> minutes = store.aggregates(target, fromMs - HourAggregate::hourMs,
                                                              toMs + HourAggregate::hourMs);
    const QVector<HourAggregate> hours = store.hours(target, fromMs, toMs);
    // With an empty list the loop below would check nothing.
    QVERIFY(!hours.isEmpty());
    qint64 sent = 0;
    for (const HourAggregate &hour : hours) {
        QCOMPARE(hour.startMs % HourAggregate::hourMs, qint64(0));
        // The expected hour is built here by merging its minutes, independently of the hours read
        // from the store.
        MinuteAggregate merged;
        merged.startMs = hour.startMs;
        for (const MinuteAggregate &minute : minutes) {
            if (minute.startMs < hour.startMs || minute.startMs >= hour.startMs + HourAggregate::hourMs)
                continue;
            merged.merge(minute);
            // The cell's index is the minute within the hour; a minute starting at startMs goes to
            // cell 14.
            const HourAggregate::Cell cell = hour.cells.at(int((minute.startMs - hour.startMs) / minuteMs));
            QCOMPARE(cell.sent, minute.sent);
            QCOMPARE(cell.lost, minute.lost);
            // A cell holds the mean rounded to whole microseconds, or -1 when the minute has no
            // answer.
            QCOMPARE(cell.meanMicros, minute.answered() > 0 ? qint64(std::llround(minute.meanMicros())) : -1);
        }
        QCOMPARE(hour.sent, merged.sent);
        QCOMPARE(hour.lost, merged.lost);
        QCOMPARE(hour.minMicros, merged.minMicros);
        QCOMPARE(hour.maxMicros, merged.maxMicros);
        QCOMPARE(hour.sumMicros, merged.sumMicros);
        const qint64 filled = std::count_if(hour.cells.cbegin(), hour.cells.cend(),
                                            [](const HourAggregate::Cell &cell) { return cell.sent > 0; });
        const auto inHour = [&hour](const MinuteAggregate &minute) {
            return minute.startMs >= hour.startMs && minute.startMs < hour.startMs + HourAggregate::hourMs;
        };
        const qint64 minutesOfHour = std::count_if(minutes.cbegin(), minutes.cend(), inHour);
        // The loop above checks the cells that have a minute. Equal counts show that no other cell
        // is filled.
        QCOMPARE(filled, minutesOfHour);
        sent += hour.sent;
    }
    // Equal totals show that no hour with samples is missing from the list.
    QCOMPARE(sent, qint64(samples.size()));
}

// A file from before the roll-up: its minutes are rolled up when it opens.
void TestSampleStore::oldFileGainsRollUp()
{
    // The 900 samples start at minute 54 of the hour, so 360 fall into the first hour and 540 into
    // the second. The three later ones fall into minute 24 of the second, which makes 543.
    const QVector<StoredSample> samples = everySecond(startMs + 40 * minuteMs, QVector<qint64>(900, 420))
        + everySecond(startMs + 70 * minuteMs, {-1, -1, 380});
    QVector<HourAggregate> expected;
    {
        SampleStore store({folder->path()});
        addAll(store, target, samples);
        QVERIFY(store.flush());
        // The hours are taken from the intact file, as the measure for those built anew after the
        // change.
        expected = store.hours(target, startMs, samples.last().timeMs);
    }
    QCOMPARE(expected.size(), 2);
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(SampleStore::fileName(folder->path())).constData(), &db), SQLITE_OK);
    // Removing the table and setting the version number that SQLite keeps for the application back
    // to 0 makes the file look like an older one.
    QCOMPARE(sqlite3_exec(db, "DROP TABLE hours; PRAGMA user_version=0", nullptr, nullptr, nullptr), SQLITE_OK);
    // This connection is closed before the store opens the file again.
    sqlite3_close(db);

    SampleStore store({folder->path()});
    // No samples are added in this run, so the hours read below come from the minutes already in
    // the file.
    store.start();
    QVERIFY(store.flush());
    const QVector<HourAggregate> upgraded = store.hours(target, startMs, samples.last().timeMs);
    QCOMPARE(upgraded.size(), expected.size());
    for (int index = 0; index < expected.size(); ++index) {
        QCOMPARE(upgraded.at(index).startMs, expected.at(index).startMs);
        QCOMPARE(upgraded.at(index).sent, expected.at(index).sent);
        QCOMPARE(upgraded.at(index).lost, expected.at(index).lost);
        QCOMPARE(upgraded.at(index).sumMicros, expected.at(index).sumMicros);
        QCOMPARE(upgraded.at(index).cells, expected.at(index).cells);
    }
    // The upgrade must leave the raw samples as they were.
    QCOMPARE(store.samples(target, startMs, samples.last().timeMs), samples);
}

void TestSampleStore::killDuringWriting()
{
    QProcess child;
    // The test starts its own executable; the option makes main() run the writer instead of the
    // tests.
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(writerOption), folder->path()});
    QVERIFY(child.waitForStarted(generousMs));
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    // The output is collected and counted as a whole, since one read may bring several lines or
    // part of one. Three reports of a finished write must arrive before the kill.
    while (output.count("written") < writesBeforeKill && waited.elapsed() < generousMs) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    QVERIFY2(output.count("written") >= writesBeforeKill, output.constData());
    // The child gets no chance to flush or close anything; on Unix this sends SIGKILL.
    child.kill();
    QVERIFY(child.waitForFinished(generousMs));
    // Lines may still be in the pipe after the child has ended. Without them the last time added
    // would be too early and a loss would look smaller than it is.
    output += child.readAllStandardOutput();

    const QList<QByteArray> lines = output.trimmed().split('\n');
    qint64 lastAdded = 0;
    for (const QByteArray &line : lines) {
        if (line.startsWith("added "))
            lastAdded = line.mid(6).toLongLong();
    }
    SampleDatabase database;
    QString movedTo;
    QString error;
    // The file is opened directly, without a store. The result must be Ok, so a file that was
    // moved aside and replaced does not pass.
    QCOMPARE(database.open(SampleStore::fileName(folder->path()), &movedTo, &error),
             SampleDatabase::Opened::Ok);
    QCOMPARE(database.integrityCheck(), QStringLiteral("ok"));
    for (int index = 0; index < writerTargets; ++index) {
        // The range ends at the last round reported as added, so samples from a round cut short by
        // the kill are left out.
        const QVector<StoredSample> kept = database.samples(
            QStringLiteral("192.0.2.%1").arg(index + 1), lastAdded - dayMs, lastAdded);
        QVERIFY(!kept.isEmpty());
        // Each target is checked for itself: a file that is intact but lacks the newest samples of
        // one target fails here.
        QVERIFY2(lastAdded - kept.last().timeMs <= lossAllowedMs,
                 qPrintable(QString::number(lastAdded - kept.last().timeMs)));
    }
}

namespace {
// Minutes from startMs by letter: u answered, d all lost, - no probes.
QVector<MinuteAggregate> minutesOf(const QString &pattern)
{
    QVector<MinuteAggregate> minutes;
    for (int index = 0; index < pattern.size(); ++index) {
        const qint64 from = startMs + index * minuteMs;
        const QChar kind = pattern.at(index);
        // A minute without probes gets no aggregate at all, so "ud--du" gives four minutes, with a
        // gap in their start times.
        if (kind == QLatin1Char('-'))
            continue;
        const qint64 micros = kind == QLatin1Char('u') ? 400 : -1;
        // Each letter becomes 60 samples, all answered in 400 µs or all lost.
        minutes.append(MinuteAggregate::of(from, everySecond(from, QVector<qint64>(60, micros))));
    }
    return minutes;
}
} // namespace

// Availability is the share of answered probes among those sent, so "ud--du" counts two good
// minutes of four, not of six.
void TestSampleStore::reportRow_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("availability");
    QTest::addColumn<int>("outages");
    QTest::addColumn<qint64>("longest");
    QTest::newRow("always up") << "uuuu" << 100.0 << 0 << qint64(0);
    // Three of six minutes are answered, which makes 50 percent; the three lost ones are adjacent
    // and count as one outage.
    QTest::newRow("one outage") << "uudddu" << 50.0 << 1 << qint64(3);
    // The outages last two minutes and one minute; the longer one is reported.
    QTest::newRow("two outages") << "uddudu" << 50.0 << 2 << qint64(2);
    // A pause of probing ends an outage: down before and after are two.
    QTest::newRow("a pause between") << "ud--du" << 50.0 << 2 << qint64(1);
    // An outage that has not ended by the last minute still counts, with its length so far.
    QTest::newRow("down throughout") << "dd" << 0.0 << 1 << qint64(2);
}

void TestSampleStore::reportRow()
{
    QFETCH(QString, pattern);
    QFETCH(double, availability);
    QFETCH(int, outages);
    QFETCH(qint64, longest);
    // The row is computed straight from the minutes, so this test needs no database.
    const StoreReport::Row row = StoreReport::rowOf(target, minutesOf(pattern));
    QCOMPARE(row.availabilityPercent, availability);
    QCOMPARE(row.outages, outages);
    QCOMPARE(row.longestOutageMinutes, longest);
}

void TestSampleStore::reportWorstFirst()
{
    SampleStore store({folder->path()});
    const QStringList targets{QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.2"),
                              QStringLiteral("192.0.2.3")};
    // The first target answers in 0.3 ms throughout. The second loses its second minute and so is
    // available for 50 percent. The third loses nothing but takes 2.5 ms.
    addAll(store, targets.at(0), everySecond(startMs, QVector<qint64>(120, 300)));
    addAll(store, targets.at(1), everySecond(startMs, QVector<qint64>(60, 300))
                                     + everySecond(startMs + minuteMs, QVector<qint64>(60, -1)));
    addAll(store, targets.at(2), everySecond(startMs, QVector<qint64>(120, 2500)));
    QVERIFY(store.flush());
    const QByteArray text = StoreReport::csv(StoreReport::build(store, startMs, startMs + 2 * minuteMs));
    const QList<QByteArray> lines = text.trimmed().split('\n');
    // The lines are read with value(), which gives an empty one if the report is too short, so the
    // comparison fails instead of running past the end of the list.
    QCOMPARE(lines.value(0), QByteArray("target,availability_percent,outages,longest_outage_minutes,p50_ms,p95_ms"));
    // Least available first, then the slowest.
    QVERIFY2(lines.value(1).startsWith("192.0.2.2,50.000,1,1,"), lines.value(1).constData());
    // The third and first targets are both at 100 percent, so the slower one comes first.
    QVERIFY2(lines.value(2).startsWith("192.0.2.3,100.000,0,0,"), lines.value(2).constData());
    QVERIFY2(lines.value(3).startsWith("192.0.2.1,100.000,0,0,"), lines.value(3).constData());
    // The header and one line for each of the three targets.
    QCOMPARE(lines.size(), 4);
}

int main(int argc, char *argv[])
{
    // The option is handled before QtTest sees the arguments, since it would reject an option it
    // does not know. Written by hand because QTEST_MAIN has no place for this.
    if (argc == 3 && qstrcmp(argv[1], writerOption) == 0) {
        QCoreApplication application(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    // The tests show no windows, so an application object without a GUI is enough.
    QCoreApplication application(argc, argv);
    TestSampleStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_samplestore.moc"
