// SPDX-License-Identifier: MIT
// The result log: its lines, a file a day, and a writing thread that
// never holds up the GUI thread and loses or doubles no line when the disk
// fails. The disk cases run on the tmpfs of tests/support/mountns-run.sh.
#include "resultlog/logline.h"
#include "resultlog/resultlog.h"
#include "support/privatetmpfs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

namespace {

// Written out here so that a changed header shows.
const QByteArray headerLine =
    "time,kind,address,name,from,to,latency_ms,outage_seconds,lost_replies\n";

// Short, so that tests see a line on the disk, and repeated attempts after a failure, without long
// waits. stopWhileFailingGivesUp() replaces the retry interval, as it must rule out a retry of its
// own accord.
constexpr std::chrono::milliseconds testFlush { 20 };
constexpr std::chrono::milliseconds testRetry { 100 };

// The date and time are taken in the process's local zone, so the result depends on the TZ that
// initTestCase() sets.
qint64 localMs(const QDate &date, const QTime &time)
{
    return QDateTime(date, time).toMSecsSinceEpoch();
}

const QString plainName = QStringLiteral("target %1");

// Noon on 1 May 2024 and a millisecond more for each further record; the
// name is the pattern with the number.
LogRecord numbered(int index, const QString &name = plainName)
{
    LogRecord record;
    record.timeMs = localMs(QDate(2024, 5, 1), QTime(12, 0)) + index;
    record.kind = QStringLiteral("result");
    record.address = QStringLiteral("127.1.2.%1").arg(index % 250);
    record.name = name.arg(index);
    record.latencyMs = index % 100;
    return record;
}

// The lines of numbered records from first to last, as a file holds them.
QByteArray numberedLines(int first, int last, const QString &name = plainName)
{
    // Built with LogLine::line(), so comparisons with this text check which lines are in a file,
    // how often and in what order. The format itself is checked by lineFields() against text
    // written out by hand.
    QByteArray lines;
    for (int index = first; index <= last; ++index)
        lines += LogLine::line(numbered(index, name));
    return lines;
}

void appendNumbered(ResultLog &log, int first, int last, const QString &name = plainName)
{
    for (int index = first; index <= last; ++index)
        log.append(numbered(index, name));
}

// A file that is missing, cannot be opened or is empty gives an empty text alike. Where the
// difference matters, a test has to ask QFile::exists() as well.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The default day is that of the numbered() records.
QString dayFile(const QString &folder, const QDate &day = QDate(2024, 5, 1))
{
    return QDir(folder).filePath(LogLine::fileName(day));
}

// Counts the writer's attempts to write and, while held, stops it before
// its next one.
class WriterStall
{
public:
    // The hook runs on the writer's thread and keeps a pointer to this object, so a WriterStall
    // must outlive its log: declare it first. An attempt is counted before it is made and before
    // the writer is stopped, so a held attempt is already in the count.
    std::function<void()> hook()
    {
        return [this] {
            ++attempts;
            if (!held)
                return;
            entered.release();
            gate.acquire();
        };
    }
    void hold() { held = true; }
    // Blocks the calling thread for up to 5 seconds without running its event loop. False means
    // that the writer began no attempt in that time, as when it has nothing to write.
    bool awaitHeldWriter() { return entered.tryAcquire(1, 5000); }
    // The flag is cleared before the gate opens. The other way round, the writer could finish its
    // attempt, find the flag still set at the next one and wait again with nobody to let it go. A
    // release with no writer at the gate leaves a permit behind, which would let a later held
    // attempt straight through.
    void release()
    {
        held = false;
        gate.release();
    }

    std::atomic<int> attempts { 0 };

private:
    // Set by the test thread and read by the writer's, hence atomic like the counter.
    std::atomic<bool> held { false };
    QSemaphore entered;
    QSemaphore gate;
};

// The default capacity is well above the 10001 lines of the largest test, so no line is dropped
// for want of room unless a test asks for a smaller one.
ResultLog::Tuning quickTuning(WriterStall &stall, std::size_t capacity = 100000)
{
    ResultLog::Tuning tuning;
    tuning.flushInterval = testFlush;
    tuning.retryInterval = testRetry;
    tuning.capacity = capacity;
    tuning.beforeWrite = stall.hook();
    return tuning;
}

// Waits until the writer has tried this many more times.
bool awaitAttempts(const WriterStall &stall, int more)
{
    // An attempt is counted as it begins, so the last one waited for may still be under way. With
    // more = 2, at least one attempt that began after this call has also ended. qWaitFor() runs
    // the event loop meanwhile, so signals from the log can still arrive.
    const int target = stall.attempts + more;
    return QTest::qWaitFor([&stall, target] { return stall.attempts >= target; }, 10000);
}

// The file as the writer's attempts leave it. A retry on a full disk fills
// what room there is with part of a line and cuts that off again, so the
// file is read while the writer waits before its next attempt.
QByteArray settledText(WriterStall &stall, const QString &path)
{
    // Works only while the writer has something left to try, as during a failure. Otherwise the
    // wait runs out and the text returned instead makes the caller's comparison fail with a
    // readable reason. The file is read between hold() and release(), when no write can change it.
    stall.hold();
    const bool held = stall.awaitHeldWriter();
    const QByteArray text = held ? fileText(path) : QByteArrayLiteral("(the writer tried no more)");
    stall.release();
    return text;
}

// What a file of `kept` holds once the numbered lines from first to last
// were appended where it can grow to `limit` bytes: after the header if it
// was new, the oldest of the lines that fit whole.
QByteArray fitting(const QByteArray &kept, int first, int last, qint64 limit,
                   const QString &name = plainName)
{
    // With a 70-byte header, lines of 60 bytes and a limit of 200, the result is the header and
    // two lines, 190 bytes. A text that meets the limit exactly still fits.
    QByteArray text = kept.isEmpty() ? headerLine : kept;
    // A header that does not fit whole is not written in part: with a limit of 0 a new file stays
    // empty.
    if (text.size() > limit)
        return kept;
    for (int index = first; index <= last; ++index) {
        const QByteArray line = numberedLines(index, index, name);
        // The first line that does not fit ends the text, even if a shorter one after it would
        // fit, because lines must stay in order.
        if (text.size() + line.size() > limit)
            break;
        text += line;
    }
    return text;
}

// The bytes a file of this size may hold before it needs another block.
qint64 blocksHold(qint64 size, int moreBlocks)
{
    // The size is rounded up to whole blocks, since the rest of a block already begun can be used
    // even on a full disk. With blocks of 4096 bytes, a file of 130 bytes and one more block give
    // (1 + 1) * 4096 = 8192, while an empty file and no more blocks give 0.
    const qint64 block = PrivateTmpfs::block();
    return ((size + block - 1) / block + moreBlocks) * block;
}

} // namespace

// A macro and not a function, because QSKIP returns from the function it stands in, which has to
// be the test itself.
#define SKIP_WITHOUT_TMPFS()                                                                 \
    do {                                                                                     \
        if (PrivateTmpfs::folder().isEmpty())                                                               \
            QSKIP("needs the private tmpfs of tests/support/mountns-run.sh");                \
    } while (false)

// Apart from the checks of single lines, the tests follow one pattern: a WriterStall, a ResultLog
// tuned to it, records appended on the test thread, and then a comparison of the day's file with
// the text expected. Waits on failed() and recovered() use QTRY macros, which keep the event loop
// running. After stop() the file is compared at once, as stop() returns only when the writer is
// done.
class TestResultLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void lineFields_data();
    void lineFields();
    void microsecondLatency_data();
    void microsecondLatency();
    void offUntilAFolderIsSet();
    void dayRollover_data();
    void dayRollover();
    void existingFile_data();
    void existingFile();
    void folderDisappears();
    void oneDayFailsAlone();
    void oldestDroppedWhileFailing();
    void readOnlyFolder();
    void fullDisk_data();
    void fullDisk();
    void roomReturnsBitByBit_data();
    void roomReturnsBitByBit();
    void stopWritesEverything_data();
    void stopWritesEverything();
    void stopWhileFailingGivesUp();
    void appendNeverWaitsForTheDisk();

private:
    // Replaced before each test, which deletes the former folder with its files, so no test finds
    // another's lines.
    std::unique_ptr<QTemporaryDir> folder;
};

void TestResultLog::initTestCase()
{
    // A fixed zone east of UTC without daylight saving, so the times are known.
    qputenv("TZ", "CST-8");
    // In this POSIX form the number is what is added to local time to reach UTC, so CST-8 lies
    // eight hours east and the expected lines end their times in +08:00. tzset() makes the C
    // library take up the new value.
    tzset();
}

void TestResultLog::init()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    if (PrivateTmpfs::folder().isEmpty())
        return;
    // Writable first: if readOnlyFolder() ended early, the mount is still read-only and nothing
    // could be removed from it.
    QVERIFY(PrivateTmpfs::remount(QStringLiteral("rw")));
    const QDir root(PrivateTmpfs::folder());
    // Files left by a test that ended early, above all those that fill the disk, would take the
    // room the next one counts on.
    for (const QString &name : root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        QFileInfo(root.filePath(name)).isDir() ? QDir(root.filePath(name)).removeRecursively()
                                               : QFile::remove(root.filePath(name));
    }
}

// A latency of -2, for a record that has none, and of -1, for a lost reply, both leave the field
// empty; the kind tells them apart. An outage or a count of lost replies of -1 is left empty too,
// while 0 is a value and is written.
void TestResultLog::lineFields_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<qint64>("outageMs");
    QTest::addColumn<int>("lostReplies");
    QTest::addColumn<QByteArray>("line");

    // Every record at 23:59:59.999 local time: the milliseconds are cut.
    const QByteArray start = "2024-05-01T23:59:59+08:00,";
    QTest::newRow("state change") << "state" << "Router" << "up" << "down" << -2 << qint64(-1) << -1
                                  << start + "state,192.0.2.1,Router,up,down,,,\n";
    QTest::newRow("back up after an outage")
        << "state" << "Router" << "down" << "up" << -2 << qint64(12345) << 12
        << start + "state,192.0.2.1,Router,down,up,,12.345,12\n";
    // Seconds carry only the decimals they need: 60000 ms is 60, 250 ms is 0.25 and 12345 ms is
    // 12.345. No lost replies in a known outage is written as 0.
    QTest::newRow("outage of whole seconds")
        << "state" << "" << "down" << "up" << -2 << qint64(60000) << 0
        << start + "state,192.0.2.1,,down,up,,60,0\n";
    QTest::newRow("outage under a second")
        << "state" << "" << "down" << "up" << -2 << qint64(250) << 1
        << start + "state,192.0.2.1,,down,up,,0.25,1\n";
    QTest::newRow("reply") << "result" << "" << "" << "" << 17 << qint64(-1) << -1
                           << start + "result,192.0.2.1,,,,17,,\n";
    QTest::newRow("reply in no time") << "result" << "" << "" << "" << 0 << qint64(-1) << -1
                                      << start + "result,192.0.2.1,,,,0,,\n";
    QTest::newRow("lost reply") << "result" << "" << "" << "" << -1 << qint64(-1) << -1
                                << start + "result,192.0.2.1,,,,,,\n";
    QTest::newRow("comma quoted") << "state" << "Core, rack 2" << "up" << "down" << -2 << qint64(-1)
                                  << -1 << start + "state,192.0.2.1,\"Core, rack 2\",up,down,,,\n";
    QTest::newRow("quotes doubled") << "state" << "Say \"hi\"" << "up" << "down" << -2 << qint64(-1)
                                    << -1 << start + "state,192.0.2.1,\"Say \"\"hi\"\"\",up,down,,,\n";
    QTest::newRow("line break quoted") << "state" << "two\nlines" << "up" << "down" << -2
                                       << qint64(-1) << -1
                                       << start + "state,192.0.2.1,\"two\nlines\",up,down,,,\n";
    // A spreadsheet would run a field that begins with such a sign as a formula, so an apostrophe
    // goes in front. That comes before the quoting: the apostrophe stands inside the quotes, and
    // only the field's own quotes are doubled.
    QTest::newRow("formula =") << "state" << "=HYPERLINK(\"x\")" << "up" << "down" << -2 << qint64(-1)
                               << -1
                               << start + "state,192.0.2.1,\"'=HYPERLINK(\"\"x\"\")\",up,down,,,\n";
    QTest::newRow("formula +") << "state" << "+1" << "up" << "down" << -2 << qint64(-1) << -1
                               << start + "state,192.0.2.1,'+1,up,down,,,\n";
    QTest::newRow("formula -") << "state" << "-1+2" << "up" << "down" << -2 << qint64(-1) << -1
                               << start + "state,192.0.2.1,'-1+2,up,down,,,\n";
    QTest::newRow("formula @") << "state" << "@SUM(A1)" << "up" << "down" << -2 << qint64(-1) << -1
                               << start + "state,192.0.2.1,'@SUM(A1),up,down,,,\n";
    // The states get the same treatment as the name, even where the sign is the whole field.
    QTest::newRow("formula in a state") << "state" << "" << "=1" << "-" << -2 << qint64(-1) << -1
                                        << start + "state,192.0.2.1,,'=1,'-,,,\n";
    QTest::newRow("formula after a tab") << "state" << "\t=1" << "up" << "down" << -2 << qint64(-1)
                                         << -1 << start + "state,192.0.2.1,'\t=1,up,down,,,\n";
    // A carriage return calls for both the apostrophe and the quotes, whereas the tab above gets
    // the apostrophe alone.
    QTest::newRow("formula after a carriage return")
        << "state" << "\r=1" << "up" << "down" << -2 << qint64(-1) << -1
        << start + "state,192.0.2.1,\"'\r=1\",up,down,,,\n";
    // Only the first character of a field counts for the apostrophe.
    QTest::newRow("sign inside stays") << "state" << "a=b-c" << "up" << "down" << -2 << qint64(-1)
                                       << -1 << start + "state,192.0.2.1,a=b-c,up,down,,,\n";
    QTest::newRow("UTF-8 name") << "state" << "核心路由器" << "up" << "down" << -2 << qint64(-1) << -1
                                << start + "state,192.0.2.1,核心路由器,up,down,,,\n";
}

void TestResultLog::microsecondLatency_data()
{
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QByteArray>("field");
    // A part of a millisecond is always given in three digits, so 2500 is 2.500 and not 2.5,
    // unlike the outage's seconds. Whole milliseconds have no decimals: 17000 is 17.
    QTest::newRow("a LAN's reply") << qint64(312) << QByteArray("0.312");
    QTest::newRow("2.5 ms") << qint64(2500) << QByteArray("2.500");
    QTest::newRow("a whole millisecond") << qint64(17000) << QByteArray("17");
    QTest::newRow("over a second") << qint64(1000001) << QByteArray("1000.001");
}

// Measured to the microsecond: latency_ms has them as decimals.
void TestResultLog::microsecondLatency()
{
    QFETCH(qint64, micros);
    QFETCH(QByteArray, field);
    LogRecord record;
    record.timeMs = localMs(QDate(2024, 5, 1), QTime(23, 59, 59, 999));
    record.kind = QStringLiteral("result");
    record.address = QStringLiteral("192.0.2.1");
    // Cut to whole milliseconds: 312 microseconds give 0 here. The expected 0.312 therefore shows
    // that the microseconds take precedence over this field.
    record.latencyMs = int(micros / 1000);
    record.latencyMicros = micros;
    QCOMPARE(LogLine::line(record), "2024-05-01T23:59:59+08:00,result,192.0.2.1,,,," + field + ",,\n");
}

void TestResultLog::lineFields()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, latencyMs);
    QFETCH(qint64, outageMs);
    QFETCH(int, lostReplies);
    QFETCH(QByteArray, line);

    LogRecord record;
    // The last millisecond of the day: a time rounded instead of cut would show as midnight of 2
    // May.
    record.timeMs = localMs(QDate(2024, 5, 1), QTime(23, 59, 59, 999));
    record.kind = kind;
    record.address = QStringLiteral("192.0.2.1");
    record.name = name;
    record.from = from;
    record.to = to;
    record.latencyMs = latencyMs;
    record.outageMs = outageMs;
    record.lostReplies = lostReplies;
    QCOMPARE(LogLine::line(record), line);
}

void TestResultLog::offUntilAFolderIsSet()
{
    WriterStall stall;
    ResultLog log(quickTuning(stall));
    // With no folder set, these ten are discarded and not kept for later, so the file begins with
    // record 10.
    appendNumbered(log, 0, 9);
    log.setFolder(folder->path());
    log.append(numbered(10));
    log.stop();
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files),
             QStringList({ LogLine::fileName(QDate(2024, 5, 1)) }));
    QCOMPARE(fileText(dayFile(folder->path())), headerLine + numberedLines(10, 10));
}

void TestResultLog::dayRollover_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QDateTime>("second");
    QTest::addColumn<QString>("firstFile");
    QTest::addColumn<QString>("secondFile");

    // The rows lie on both sides of a day's limits: 23:59:59.999 still belongs to the old day and
    // 00:00 to the new one.
    QTest::newRow("midnight") << QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59))
                              << QDateTime(QDate(2024, 5, 2), QTime(0, 0, 1))
                              << "zentiro-2024-05-01.csv" << "zentiro-2024-05-02.csv";
    QTest::newRow("new year") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))
                              << QDateTime(QDate(2025, 1, 1), QTime(0, 0))
                              << "zentiro-2024-12-31.csv" << "zentiro-2025-01-01.csv";
    QTest::newRow("same day") << QDateTime(QDate(2024, 5, 2), QTime(0, 0))
                              << QDateTime(QDate(2024, 5, 2), QTime(23, 59, 59, 999))
                              << "zentiro-2024-05-02.csv" << "zentiro-2024-05-02.csv";
}

void TestResultLog::dayRollover()
{
    QFETCH(QDateTime, first);
    QFETCH(QDateTime, second);
    QFETCH(QString, firstFile);
    QFETCH(QString, secondFile);

    // Only the time differs from the numbered records. Both are appended one right after the
    // other, so two files can come only from the time in each record, not from the moment it is
    // written.
    LogRecord before = numbered(0);
    before.timeMs = first.toMSecsSinceEpoch();
    LogRecord after = numbered(1);
    after.timeMs = second.toMSecsSinceEpoch();
    WriterStall stall;
    ResultLog log(quickTuning(stall));
    log.setFolder(folder->path());
    log.append(before);
    log.append(after);
    log.stop();

    const QDir dir(folder->path());
    if (firstFile == secondFile) {
        QCOMPARE(dir.entryList(QDir::Files), QStringList({ firstFile }));
        QCOMPARE(fileText(dir.filePath(firstFile)),
                 headerLine + LogLine::line(before) + LogLine::line(after));
        return;
    }
    QCOMPARE(dir.entryList(QDir::Files, QDir::Name), QStringList({ firstFile, secondFile }));
    QCOMPARE(fileText(dir.filePath(firstFile)), headerLine + LogLine::line(before));
    QCOMPARE(fileText(dir.filePath(secondFile)), headerLine + LogLine::line(after));
}

void TestResultLog::existingFile_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("kept");

    const QByteArray whole = headerLine + numberedLines(0, 1);
    // A null array stands for no file at all and an empty one for a file of no bytes;
    // existingFile() tells them apart with isNull(). Both must get a header.
    QTest::newRow("none") << QByteArray() << headerLine;
    QTest::newRow("empty") << QByteArray("") << headerLine;
    QTest::newRow("whole lines") << whole << whole;
    // The first 20 bytes of a line lack its line break. Such a rest must go before anything is
    // added, or the next record would be joined to it. A cut header likewise gives way to a whole
    // one.
    QTest::newRow("a cut line") << whole + numberedLines(2, 2).left(20) << whole;
    QTest::newRow("a cut header") << headerLine.left(10) << headerLine;
}

void TestResultLog::existingFile()
{
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, kept);

    const QString path = dayFile(folder->path());
    if (!existing.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(existing), qint64(existing.size()));
    }
    WriterStall stall;
    ResultLog log(quickTuning(stall));
    log.setFolder(folder->path());
    log.append(numbered(3));
    log.stop();
    QCOMPARE(fileText(path), kept + numberedLines(3, 3));
}

void TestResultLog::folderDisappears()
{
    const QString logs = QDir(folder->path()).filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(logs));
    WriterStall stall;
    ResultLog log(quickTuning(stall));
    QSignalSpy failed(&log, &ResultLog::failed);
    QSignalSpy recovered(&log, &ResultLog::recovered);
    log.setFolder(logs);
    log.append(numbered(0));
    QTRY_COMPARE(fileText(dayFile(logs)), headerLine + numberedLines(0, 0));

    // The first line leaves with the folder; those after it wait.
    QVERIFY(QDir(logs).removeRecursively());
    appendNumbered(log, 1, 2);
    // The log does not make the missing folder itself, so the write fails. The signal comes once
    // for the whole failure: the count is still 1 after further attempts and another line.
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY2(failed.at(0).at(0).toString().contains(QDir::toNativeSeparators(dayFile(logs))),
             qPrintable(failed.at(0).at(0).toString()));
    QVERIFY(awaitAttempts(stall, 2));
    log.append(numbered(3));
    QVERIFY(awaitAttempts(stall, 2));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(recovered.count(), 0);

    QVERIFY(QDir().mkpath(logs));
    QTRY_COMPARE(recovered.count(), 1);
    QTRY_COMPARE(fileText(dayFile(logs)), headerLine + numberedLines(1, 3));
    log.append(numbered(4));
    log.stop();
    QCOMPARE(fileText(dayFile(logs)), headerLine + numberedLines(1, 4));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(recovered.count(), 1);
    QCOMPARE(log.droppedLines(), quint64(0));
}

void TestResultLog::oneDayFailsAlone()
{
    // The second day's file cannot be opened: a folder has its name.
    const QDir dir(folder->path());
    const QString blocked = dir.filePath(QStringLiteral("zentiro-2024-05-02.csv"));
    QVERIFY(dir.mkdir(QStringLiteral("zentiro-2024-05-02.csv")));
    LogRecord before = numbered(0);
    before.timeMs = localMs(QDate(2024, 5, 1), QTime(23, 59, 59));
    LogRecord after = numbered(1);
    after.timeMs = localMs(QDate(2024, 5, 2), QTime(0, 0, 1));
    WriterStall stall;
    ResultLog log(quickTuning(stall));
    QSignalSpy failed(&log, &ResultLog::failed);
    QSignalSpy recovered(&log, &ResultLog::recovered);
    log.setFolder(folder->path());
    // The two lines may be taken in one batch that spans both files. What was written of it must
    // leave the queue although the rest failed, or each retry would add the first day's line
    // again.
    log.append(before);
    log.append(after);
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(awaitAttempts(stall, 2));
    // The first day's line is written once, however often the second's is tried.
    QCOMPARE(fileText(dayFile(folder->path())), headerLine + LogLine::line(before));

    QVERIFY(QDir(blocked).removeRecursively());
    QTRY_COMPARE(recovered.count(), 1);
    log.stop();
    QCOMPARE(fileText(dayFile(folder->path())), headerLine + LogLine::line(before));
    QCOMPARE(fileText(blocked), headerLine + LogLine::line(after));
    QCOMPARE(failed.count(), 1);
}

void TestResultLog::oldestDroppedWhileFailing()
{
    const QString logs = QDir(folder->path()).filePath(QStringLiteral("not yet"));
    WriterStall stall;
    constexpr std::size_t capacity = 10;
    ResultLog log(quickTuning(stall, capacity));
    QSignalSpy failed(&log, &ResultLog::failed);
    QSignalSpy recovered(&log, &ResultLog::recovered);
    log.setFolder(logs);
    // The rest come while the writer holds the first line, so that none of
    // them is on its way to the disk when they are counted.
    stall.hold();
    log.append(numbered(0));
    QVERIFY(stall.awaitHeldWriter());
    appendNumbered(log, 1, 24);
    stall.release();
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(awaitAttempts(stall, 1));
    QCOMPARE(log.droppedLines(), quint64(15));

    QVERIFY(QDir().mkpath(logs));
    QTRY_COMPARE(recovered.count(), 1);
    log.stop();
    QCOMPARE(fileText(dayFile(logs)), headerLine + numberedLines(15, 24));
    QCOMPARE(log.droppedLines(), quint64(15));
}

void TestResultLog::readOnlyFolder()
{
    SKIP_WITHOUT_TMPFS();
    // Root writes past permission bits, not past a read-only mount.
    QVERIFY(PrivateTmpfs::remount(QStringLiteral("ro")));
    WriterStall stall;
    ResultLog log(quickTuning(stall));
    QSignalSpy failed(&log, &ResultLog::failed);
    QSignalSpy recovered(&log, &ResultLog::recovered);
    log.setFolder(PrivateTmpfs::folder());
    appendNumbered(log, 0, 49);
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(awaitAttempts(stall, 2));
    QCOMPARE(failed.count(), 1);
    // The open itself fails here, so not even an empty file is left behind, unlike on a full disk.
    QVERIFY(!QFile::exists(dayFile(PrivateTmpfs::folder())));

    QVERIFY(PrivateTmpfs::remount(QStringLiteral("rw")));
    QTRY_COMPARE(recovered.count(), 1);
    log.stop();
    QCOMPARE(fileText(dayFile(PrivateTmpfs::folder())), headerLine + numberedLines(0, 49));
    QCOMPARE(failed.count(), 1);
}

void TestResultLog::fullDisk_data()
{
    QTest::addColumn<bool>("fileFirst");
    QTest::addColumn<int>("blocksLeft");

    // Full at once: the day's file is made but takes no byte.
    QTest::newRow("full before the file is made") << false << 0;
    // Room for part of the lines: the oldest that fit are written whole.
    QTest::newRow("full while the file grows") << true << 1;
}

void TestResultLog::fullDisk()
{
    SKIP_WITHOUT_TMPFS();
    QFETCH(bool, fileFirst);
    QFETCH(int, blocksLeft);

    const QString path = dayFile(PrivateTmpfs::folder());
    const QString filler = QDir(PrivateTmpfs::folder()).filePath(QStringLiteral("filler"));
    WriterStall stall;
    ResultLog log(quickTuning(stall));
    QSignalSpy failed(&log, &ResultLog::failed);
    QSignalSpy recovered(&log, &ResultLog::recovered);
    log.setFolder(PrivateTmpfs::folder());
    QByteArray before;
    if (fileFirst) {
        log.append(numbered(0));
        before = headerLine + numberedLines(0, 0);
        // The room still to be filled is worked out from the size of this text, so it has to be on
        // the disk before the filler takes the rest.
        QTRY_COMPARE(fileText(path), before);
    }
    QVERIFY(PrivateTmpfs::fill(filler, blocksLeft));

    // More lines than the room left. Taken as one batch or as several, they
    // fill the file alike.
    const QByteArray fitted = fitting(before, 1, 300, blocksHold(before.size(), blocksLeft));
    // Checks the test's own setup: lines can be added before the disk is full exactly when a block
    // was left. Otherwise the row would not test what its name says.
    QCOMPARE(fitted.size() > before.size(), blocksLeft > 0);
    appendNumbered(log, 1, 300);
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(awaitAttempts(stall, 2));
    QCOMPARE(failed.count(), 1);
    // The attempts that failed left no part of a line behind, nor a part of the header where
    // nothing fits.
    QCOMPARE(settledText(stall, path), fitted);

    QVERIFY(QFile::remove(filler));
    QTRY_COMPARE(recovered.count(), 1);
    log.stop();
    // The lines that went out before the failure are not written again: 1 to 300 appear once each,
    // after whatever the file began with.
    QCOMPARE(fileText(path), (fileFirst ? before : headerLine) + numberedLines(1, 300));
    QCOMPARE(failed.count(), 1);
}

void TestResultLog::roomReturnsBitByBit_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("one-line records") << plainName;
    // The room ends after the line break inside the next record's name: that
    // record is no more whole than one cut before it.
    QTest::newRow("records of two lines") << QStringLiteral("two\nlines %1");
}

void TestResultLog::roomReturnsBitByBit()
{
    SKIP_WITHOUT_TMPFS();
    QFETCH(QString, name);
    constexpr int last = 499;
    constexpr int partBlocks = 2;
    const QString path = dayFile(PrivateTmpfs::folder());
    const QDir root(PrivateTmpfs::folder());
    const QString rest = root.filePath(QStringLiteral("rest"));
    const QString part = root.filePath(QStringLiteral("part"));
    // The order sets the sizes: the first filler takes all but two blocks, the second those two.
    // Removing "part" thus frees exactly two blocks, and removing "rest" frees the remainder.
    QVERIFY(PrivateTmpfs::fill(rest, partBlocks));
    QVERIFY(PrivateTmpfs::fill(part, 0));
    const QByteArray all = headerLine + numberedLines(0, last, name);
    const QByteArray some = fitting(QByteArray(), 0, last, blocksHold(0, partBlocks), name);
    // The middle step means something only if the two blocks take at least one line but not all
    // 500.
    QVERIFY(some.size() > headerLine.size() && some.size() < all.size());

    WriterStall stall;
    ResultLog log(quickTuning(stall));
    QSignalSpy failed(&log, &ResultLog::failed);
    QSignalSpy recovered(&log, &ResultLog::recovered);
    log.setFolder(PrivateTmpfs::folder());
    appendNumbered(log, 0, last, name);
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(awaitAttempts(stall, 2));
    QCOMPARE(settledText(stall, path), QByteArray());

    // Some room: the oldest lines that fit go out, whole; the rest wait.
    QVERIFY(QFile::remove(part));
    // Every try of this macro calls settledText() again, so the writer is held and let go each
    // time and the file is never read in the middle of an attempt.
    QTRY_COMPARE(settledText(stall, path), some);
    QVERIFY(awaitAttempts(stall, 2));
    QCOMPARE(settledText(stall, path), some);
    QCOMPARE(failed.count(), 1);
    // Some lines went out but others still wait, so the failure goes on: recovered() must not come
    // before the queue is written.
    QCOMPARE(recovered.count(), 0);

    // Room for all: the rest follow, none twice.
    QVERIFY(QFile::remove(rest));
    QTRY_COMPARE(recovered.count(), 1);
    // Compared without waiting, since recovered() promises that the lines that waited are in the
    // file.
    QCOMPARE(fileText(path), all);
    log.stop();
    QCOMPARE(fileText(path), all);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(log.droppedLines(), quint64(0));
}

void TestResultLog::stopWritesEverything_data()
{
    QTest::addColumn<bool>("whileWriting");
    QTest::addColumn<bool>("destroy");

    QTest::newRow("stop with all queued") << false << false;
    QTest::newRow("stop while writing") << true << false;
    QTest::newRow("destroyed while writing") << true << true;
}

void TestResultLog::stopWritesEverything()
{
    QFETCH(bool, whileWriting);
    QFETCH(bool, destroy);

    constexpr int last = 4999;
    WriterStall stall;
    ResultLog::Tuning tuning = quickTuning(stall);
    // Small batches, so that several are written while the test appends.
    tuning.batchLines = 100;
    auto log = std::make_unique<ResultLog>(tuning);
    log->setFolder(folder->path());
    int first = 0;
    if (whileWriting) {
        stall.hold();
        log->append(numbered(first++));
        QVERIFY(stall.awaitHeldWriter());
    }
    appendNumbered(*log, first, last);
    // Let the writer go on once the test thread is (most likely) stopping.
    std::thread releaser([&stall] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stall.release();
    });
    // The destructor has to write out the queue just as stop() does.
    if (destroy)
        log.reset();
    else
        log->stop();
    // Joined before the comparison that may leave the function: the thread uses stall, and a
    // std::thread destroyed while joinable ends the program.
    releaser.join();
    QCOMPARE(fileText(dayFile(folder->path())), headerLine + numberedLines(0, last));
}

void TestResultLog::stopWhileFailingGivesUp()
{
    const QString logs = QDir(folder->path()).filePath(QStringLiteral("missing"));
    WriterStall stall;
    ResultLog::Tuning tuning = quickTuning(stall);
    // No retry can come by itself during the test, so the count read below stays put and any
    // further attempt must come from stop().
    tuning.retryInterval = std::chrono::hours(1);
    ResultLog log(tuning);
    QSignalSpy failed(&log, &ResultLog::failed);
    log.setFolder(logs);
    appendNumbered(log, 0, 9);
    QTRY_COMPARE(failed.count(), 1);
    const int attempts = stall.attempts;
    // One last attempt, not an hour's wait.
    log.stop();
    QCOMPARE(stall.attempts.load(), attempts + 1);
    QVERIFY(!QFile::exists(logs));
}

void TestResultLog::appendNeverWaitsForTheDisk()
{
    constexpr int appended = 10000;
    WriterStall stall;
    ResultLog log(quickTuning(stall));
    log.setFolder(folder->path());
    // Only this thread can let the writer go, and it does so after appending. If append() waited
    // for the writer, the test would hang here instead of going on.
    stall.hold();
    log.append(numbered(0));
    QVERIFY(stall.awaitHeldWriter());

    // The writer is stuck in its write; the test thread goes on appending,
    // and its event loop keeps running.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start();
    appendNumbered(log, 1, appended);
    // Five ticks of 10 ms show that the event loop runs while the writer is still held.
    QTRY_VERIFY(ticks >= 5);
    // The writer is stopped before its write, so nothing is in the file yet.
    QCOMPARE(fileText(dayFile(folder->path())), QByteArray());

    stall.release();
    QTRY_COMPARE(fileText(dayFile(folder->path())), headerLine + numberedLines(0, appended));
    log.stop();
    // stop() finds nothing left to write and must not add any line a second time.
    QCOMPARE(fileText(dayFile(folder->path())), headerLine + numberedLines(0, appended));
}

// No GUI is needed, but an application object is: its event loop serves the timer and the QTRY
// waits.
QTEST_GUILESS_MAIN(TestResultLog)
#include "tst_resultlog.moc"
