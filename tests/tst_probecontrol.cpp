// SPDX-License-Identifier: MIT
// Probing switched on and off from the real window, rows deleted while
// probing, the window closed while probing: against the tests' own echo
// responder on 127.0.0.0/8 inside a private network namespace.
#include "app/mainwindow.h"
#include "probe/pingworker.h"
#include "support/echoresponder.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/probingwindowfixture.h"
#include "support/processresources.h"
#include "support/targetrows.h"
#include "targets/targettable.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

#include <memory>

using ProcessResources::openFileCount;
using ProcessResources::threadCount;

namespace {

EchoResponder::Behaviour replyAfter(int delayMs)
{
    EchoResponder::Behaviour behaviour;
    behaviour.delayMs = delayMs;
    return behaviour;
}

EchoResponder::Behaviour silent()
{
    EchoResponder::Behaviour behaviour;
    behaviour.reply = false;
    return behaviour;
}

using TargetRows::isLatency;

const QString startCaption = QStringLiteral("开始");
const QString stopCaption = QStringLiteral("停止");

// The latencies a worker emits, noted on the worker's thread as it emits
// them. Connected after the window's queued connection, so a result noted
// here is already queued for the window.
class EmittedResults
{
public:
    void watch(PingWorker *worker)
    {
        // The worker may outlive a failed test function; the state goes with it.
        const std::shared_ptr<State> shared = state;
        QObject::connect(
            worker, &PingWorker::resultReady, worker,
            [shared](const QString &, int latency) {
                QMutexLocker locker(&shared->mutex);
                shared->latencies.append(latency);
            },
            Qt::DirectConnection);
    }

    QList<int> latencies() const
    {
        QMutexLocker locker(&state->mutex);
        return state->latencies;
    }

    // Waits without running the event loop, so that what the worker emits
    // stays queued for the window; false if fewer came within 10 s.
    bool waitWithoutEvents(int count) const
    {
        QElapsedTimer clock;
        clock.start();
        while (latencies().size() < count) {
            if (clock.elapsed() > 10000)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

private:
    struct State
    {
        QMutex mutex;
        QList<int> latencies;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

// The "Buffer for" lines that onPingResult writes for samples from index
// first on, the buffer having started empty at index start.
QStringList bufferLinesFor(const QString &address, const QList<int> &samples, int start, int first,
                           int bufferSize)
{
    QStringList lines;
    for (int i = first; i < samples.size(); ++i) {
        const int oldest = qMax(start, i + 1 - bufferSize);
        QStringList kept;
        for (int j = oldest; j <= i; ++j)
            kept.append(QString::number(samples.at(j)));
        lines.append(QStringLiteral("Buffer for \"%1\" : (%2)").arg(address, kept.join(", ")));
    }
    return lines;
}

// The five-sample cell text for samples that are all replies.
QString averageOfLastFive(const QList<int> &samples)
{
    const QList<int> last = samples.mid(qMax(0, samples.size() - 5));
    int sum = 0;
    for (const int sample : last)
        sum += sample;
    return QStringLiteral("%1 ms").arg(sum / last.size());
}

} // namespace

class TestProbeControl : public ProbingWindowFixture
{
    Q_OBJECT

public:
    // What happens while a result of row A's probe is still queued.
    enum class LateResult { RowDeleted, StoppedRowKept, StoppedRowGone };
    Q_ENUM(LateResult)

private slots:
    void init();

    void startWithEmptyTable();
    void liveResults_data();
    void liveResults();
    void probeRate_data();
    void probeRate();
    void workerThreadsRunThePlainLoop();
    void rowAddedWhileProbingWaitsForRestart();
    void reorderingKeepsResultsOnTheirRows();
    void promotedRowKeepsItsResults();
    void stopKeepsCellsAndBuffersAndLeavesNothingRunning();
    void lateResult_data();
    void lateResult();
    void deleteStopsOnlyThatRowsWorker();
    void deleteWithoutProbingStillPrunesAndLogs();
    void deleteAllThenReaddThenDeleteStopsLeftoverWorker();
    void deleteDisposesFirstWorkerWithTheAddress();
    void closingWhileProbingEndsEverything();
    void quickStartStopCycles();
    void deletingRowsWhileProbing();
    void wholeSubnet();

private:
    void clickStart();
    void clickDelete(const QString &address);
    QString latencyOf(const QString &address) const;
    QStringList bufferLines(const QString &address) const;
    int workerCount() const { return MainWindowTestAccess::workers(*window).size(); }

    int baseThreads = 0;
    int baseFds = 0;
};

void TestProbeControl::init()
{
    openProbingWindow();
    baseThreads = threadCount();
    baseFds = openFileCount();
}

void TestProbeControl::clickStart()
{
    TargetRows::clickStart(*window);
}

void TestProbeControl::clickDelete(const QString &address)
{
    const int row = TargetTable::rowOf(form->pingResultArea, address);
    QVERIFY2(row >= 0, qPrintable(address));
    TargetRows::click(*window, row, TargetTable::Delete);
}

QString TestProbeControl::latencyOf(const QString &address) const
{
    return TargetRows::latencyOf(*window, address);
}

QStringList TestProbeControl::bufferLines(const QString &address) const
{
    return capture->linesStartingWith(QStringLiteral("Buffer for \"%1\" : ").arg(address));
}

void TestProbeControl::startWithEmptyTable()
{
    clickStart();
    QCOMPARE(form->startPingButton->text(), stopCaption);
    QCOMPARE(workerCount(), 0);
    QVERIFY(window->findChildren<QThread *>().isEmpty());
    clickStart();
    QCOMPARE(form->startPingButton->text(), startCaption);
    QCOMPARE(workerCount(), 0);
    QCOMPARE(capture->lines(), QStringList());
}

void TestProbeControl::liveResults_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("answers");
    QTest::newRow("reply at once") << 0 << true;
    QTest::newRow("reply after 25 ms") << 25 << true;
    QTest::newRow("reply after 120 ms") << 120 << true;
    QTest::newRow("silent") << 0 << false;
}

void TestProbeControl::liveResults()
{
    QFETCH(int, delayMs);
    QFETCH(bool, answers);
    const QString address = QStringLiteral("127.0.0.20");
    responder->setBehaviour(address, answers ? replyAfter(delayMs) : silent());

    TargetRows::add(*window, address);
    QCOMPARE(latencyOf(address), QStringLiteral("N/A"));
    clickStart();
    QCOMPARE(workerCount(), 1);
    QCOMPARE(MainWindowTestAccess::workers(*window).first()->targetIp, address);

    const int wanted = answers ? 4 : 2;
    QTRY_VERIFY_WITH_TIMEOUT(bufferLines(address).size() >= wanted, 10000);
    const QStringList lines = bufferLines(address);
    const QRegularExpression pattern(QStringLiteral("^Buffer for \"127\\.0\\.0\\.20\" : \\((-?\\d+)\\)$"));
    const int closeToDelayMs = 10;
    bool closeToDelay = false;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = pattern.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const int latency = match.captured(1).toInt();
        if (!answers) {
            QCOMPARE(latency, -1);
            continue;
        }
        // Never less than the delay; a loaded machine may add to it now and then.
        QVERIFY2(latency >= delayMs && latency <= delayMs + 100, qPrintable(line));
        // Timer slack on a busy machine adds a few ms to every sample alike.
        closeToDelay = closeToDelay || latency <= delayMs + closeToDelayMs;
    }
    if (answers) {
        QVERIFY2(closeToDelay, qPrintable(lines.join('\n')));
        QVERIFY(isLatency(latencyOf(address)));
    } else {
        QCOMPARE(latencyOf(address), QStringLiteral("Timeout"));
    }
    // Nothing else is logged by a healthy probe.
    for (const QString &line : capture->lines())
        QVERIFY2(line.startsWith(QStringLiteral("Buffer for ")), qPrintable(line));
}

void TestProbeControl::probeRate_data()
{
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("periodMs");
    QTest::newRow("answering: one a second") << true << 1000;
    // Each probe waits out its 2000 ms receive time-out, and the ticks that
    // fall due meanwhile do not pile up.
    QTest::newRow("silent: one every two seconds") << false << 2000;
}

void TestProbeControl::probeRate()
{
    QFETCH(bool, answers);
    QFETCH(int, periodMs);
    const QString address = QStringLiteral("127.0.0.25");
    responder->setBehaviour(address, answers ? replyAfter(0) : silent());
    TargetRows::add(*window, address);
    clickStart();
    // Counted from the first result on, past the thread's start.
    QTRY_VERIFY_WITH_TIMEOUT(!bufferLines(address).isEmpty(), 10000);
    const int before = bufferLines(address).size();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(4 * periodMs + periodMs / 2);
    const int results = bufferLines(address).size() - before;
    const qint64 periods = clock.elapsed() / periodMs;

    // About one result per period: never more than one beyond the periods
    // that passed, and generous below for a loaded machine.
    const QString counted = QStringLiteral("%1 results in %2 periods of %3 ms")
                                .arg(results).arg(periods).arg(periodMs);
    QVERIFY2(results <= periods + 1 && results >= periods / 2, qPrintable(counted));
    QCOMPARE(latencyOf(address) == QLatin1String("Timeout"), !answers);
}

void TestProbeControl::workerThreadsRunThePlainLoop()
{
    const QStringList addresses = {QStringLiteral("127.0.0.26"), QStringLiteral("127.0.0.27")};
    for (const QString &address : addresses) {
        responder->setBehaviour(address, replyAfter(0));
        TargetRows::add(*window, address);
    }
    clickStart();
    const QList<PingWorker *> &workers = MainWindowTestAccess::workers(*window);
    QCOMPARE(workers.size(), addresses.size());
    // Their timers and posted calls work: a second result comes a tick later.
    for (const QString &address : addresses)
        QTRY_VERIFY_WITH_TIMEOUT(bufferLines(address).size() >= 2, 10000);
    // Where the toolkit's threads would run glib's loop, workers do not.
    for (PingWorker *worker : workers) {
        const QAbstractEventDispatcher *dispatcher = worker->thread()->eventDispatcher();
        QVERIFY(dispatcher);
        QVERIFY2(!dispatcher->inherits("QEventDispatcherGlib"), dispatcher->metaObject()->className());
    }
    clickStart();
    QCOMPARE(workerCount(), 0);
}

void TestProbeControl::rowAddedWhileProbingWaitsForRestart()
{
    const QString first = QStringLiteral("127.0.0.21");
    const QString added = QStringLiteral("127.0.0.22");
    TargetRows::add(*window, first);
    clickStart();
    TargetRows::add(*window, added);
    QCOMPARE(workerCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(bufferLines(first).size() >= 2, 10000);
    QCOMPARE(latencyOf(added), QStringLiteral("N/A"));
    QCOMPARE(responder->requestCount(added), 0);

    clickStart();
    clickStart();
    QCOMPARE(workerCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(isLatency(latencyOf(added)), 10000);
}

void TestProbeControl::reorderingKeepsResultsOnTheirRows()
{
    const QString fast = QStringLiteral("127.0.0.31");
    const QString slow = QStringLiteral("127.0.0.32");
    const QString mute = QStringLiteral("127.0.0.33");
    responder->setBehaviour(fast, replyAfter(0));
    responder->setBehaviour(slow, replyAfter(40));
    responder->setBehaviour(mute, silent());
    for (const QString &address : {fast, slow, mute})
        TargetRows::add(*window, address);
    clickStart();

    // Pin the last row, then move the new first row down, by real clicks.
    TargetRows::click(*window, 2, TargetTable::PinToTop);
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), (QStringList{mute, fast, slow}));
    TargetRows::click(*window, 0, TargetTable::MoveDown);
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), (QStringList{fast, mute, slow}));

    capture->clear();
    QTRY_VERIFY_WITH_TIMEOUT(bufferLines(fast).size() >= 2 && bufferLines(slow).size() >= 2
                                 && bufferLines(mute).size() >= 1,
                             10000);
    QVERIFY2(isLatency(latencyOf(fast)), qPrintable(latencyOf(fast)));
    QCOMPARE(latencyOf(mute), QStringLiteral("Timeout"));
    const int slowLatency = latencyOf(slow).section(' ', 0, 0).toInt();
    QVERIFY2(slowLatency >= 40 && slowLatency <= 60, qPrintable(latencyOf(slow)));
    // The workers keep the order of the rows at the start.
    const QList<PingWorker *> &workers = MainWindowTestAccess::workers(*window);
    QCOMPARE(workers.size(), 3);
    QCOMPARE(workers.at(0)->targetIp, fast);
    QCOMPARE(workers.at(1)->targetIp, slow);
    QCOMPARE(workers.at(2)->targetIp, mute);
}

// Adding a listed address again moves its row to the top while probing; the
// results of its probe follow it there.
void TestProbeControl::promotedRowKeepsItsResults()
{
    const QString mute = QStringLiteral("127.0.0.35");
    const QString fast = QStringLiteral("127.0.0.36");
    const QString promoted = QStringLiteral("127.0.0.37");
    responder->setBehaviour(mute, silent());
    responder->setBehaviour(fast, replyAfter(0));
    responder->setBehaviour(promoted, replyAfter(0));
    for (const QString &address : {mute, fast, promoted})
        TargetRows::add(*window, address);
    clickStart();
    QTRY_VERIFY_WITH_TIMEOUT(isLatency(latencyOf(promoted)), 10000);

    TargetRows::add(*window, promoted);
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), (QStringList{promoted, mute, fast}));
    // From now on the promoted row's replies come late enough to tell apart.
    responder->setBehaviour(promoted, replyAfter(70));
    QTRY_VERIFY_WITH_TIMEOUT(latencyOf(promoted).section(' ', 0, 0).toInt() >= 70, 10000);
    const QString text = TargetRows::column(*window, TargetTable::Latency).first();
    const int latency = text.section(' ', 0, 0).toInt();
    QVERIFY2(isLatency(text) && latency <= 170, qPrintable(text));
    QTRY_COMPARE_WITH_TIMEOUT(latencyOf(mute), QStringLiteral("Timeout"), 10000);
    QVERIFY2(isLatency(latencyOf(fast)), qPrintable(latencyOf(fast)));
    QCOMPARE(workerCount(), 3);
    QCOMPARE(MainWindowTestAccess::workers(*window).at(2)->targetIp, promoted);
}

void TestProbeControl::stopKeepsCellsAndBuffersAndLeavesNothingRunning()
{
    form->radioButton5Time->setChecked(true);
    QStringList addresses;
    for (int host = 40; host < 48; ++host) {
        addresses.append(QStringLiteral("127.0.0.%1").arg(host));
        TargetRows::add(*window, addresses.last());
    }
    clickStart();
    QCOMPARE(workerCount(), 8);
    QVERIFY(threadCount() >= baseThreads + 8);
    for (const QString &address : addresses)
        QTRY_VERIFY_WITH_TIMEOUT(bufferLines(address).size() >= 2, 10000);

    clickStart();
    QCOMPARE(form->startPingButton->text(), startCaption);
    QCOMPARE(workerCount(), 0);
    // Results queued before the stop may still arrive; then nothing more.
    QCoreApplication::processEvents();
    QStringList cellsAtStop;
    for (const QString &address : addresses)
        cellsAtStop.append(latencyOf(address));
    const int linesAfterStop = capture->lines().size();
    const int requestsAfterStop = responder->totalRequestCount();
    QTest::qWait(2500);
    QCOMPARE(capture->lines().size(), linesAfterStop);
    QCOMPARE(responder->totalRequestCount(), requestsAfterStop);

    QTRY_COMPARE(threadCount(), baseThreads);
    QCOMPARE(openFileCount(), baseFds);
    QVERIFY(window->findChildren<QThread *>().isEmpty());

    QMap<QString, QList<int>> kept = MainWindowTestAccess::latencyBuffers(*window);
    for (int i = 0; i < addresses.size(); ++i) {
        QCOMPARE(latencyOf(addresses.at(i)), cellsAtStop.at(i));
        QVERIFY2(isLatency(cellsAtStop.at(i)), qPrintable(cellsAtStop.at(i)));
        QVERIFY(kept.value(addresses.at(i)).size() >= 2);
    }

    // Starting again continues the samples.
    clickStart();
    const QString probe = addresses.first();
    const int before = kept.value(probe).size();
    QTRY_VERIFY_WITH_TIMEOUT(MainWindowTestAccess::latencyBuffers(*window).value(probe).size()
                                 > qMin(before, 4),
                             10000);
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window).value(probe).mid(0, qMin(before, 4)),
             kept.value(probe).mid(before - qMin(before, 4)));
}

void TestProbeControl::lateResult_data()
{
    QTest::addColumn<LateResult>("when");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("rows");

    // A is probed, B was added after the start and has no probe. "%1" is A's
    // cell, computed from its samples.
    QTest::newRow("row deleted: its buffer is made anew, no cell changes")
        << LateResult::RowDeleted
        << QStringList{"Removing buffer for inactive IP: \"127.0.0.91\"",
                       "Deleted IP \"127.0.0.91\" from table"}
        << QStringList{"127.0.0.92|N/A"};
    QTest::newRow("probing stopped: the row's cell takes it once more")
        << LateResult::StoppedRowKept << QStringList()
        << QStringList{"127.0.0.91|%1", "127.0.0.92|N/A"};
    // Delete-all leaves A's probe running; deleting B then drops A's buffer.
    QTest::newRow("probing stopped, row gone: its buffer is made anew, no cell changes")
        << LateResult::StoppedRowGone
        << QStringList{"Removing buffer for inactive IP: \"127.0.0.91\"",
                       "Deleted IP \"127.0.0.92\" from table"}
        << QStringList();
}

// A result that the probe emitted before its row was deleted or probing was
// stopped still reaches the window afterwards.
void TestProbeControl::lateResult()
{
    QFETCH(LateResult, when);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, rows);
    const QString probed = QStringLiteral("127.0.0.91");
    const QString unprobed = QStringLiteral("127.0.0.92");
    // Long enough for the results to be watched from the first one on.
    responder->setBehaviour(probed, replyAfter(300));
    QTest::mouseClick(form->radioButton5Time, Qt::LeftButton);
    TargetRows::add(*window, probed);
    clickStart();
    EmittedResults emitted;
    emitted.watch(MainWindowTestAccess::workers(*window).first());
    TargetRows::add(*window, unprobed);
    QTRY_VERIFY_WITH_TIMEOUT(!bufferLines(probed).isEmpty(), 10000);
    if (when == LateResult::StoppedRowGone) {
        QTest::mouseClick(form->deleteAllTargetButton, Qt::LeftButton);
        TargetRows::add(*window, unprobed);
    }

    // From here on the event loop does not run until the late result is queued.
    const int processed = bufferLines(probed).size();
    QVERIFY(emitted.waitWithoutEvents(processed + 1));
    capture->clear();
    if (when == LateResult::RowDeleted)
        clickDelete(probed);
    if (when == LateResult::StoppedRowGone)
        clickDelete(unprobed);
    if (when != LateResult::RowDeleted)
        clickStart();
    QCOMPARE(workerCount(), 0);
    TargetRows::settle();

    const QList<int> samples = emitted.latencies();
    const bool kept = when == LateResult::StoppedRowKept;
    lines += bufferLinesFor(probed, samples, kept ? 0 : processed, processed, 5);
    QCOMPARE(capture->lines(), lines);
    const QList<int> buffer = samples.mid(kept ? 0 : processed);
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window).value(probed),
             buffer.mid(qMax(0, buffer.size() - 5)));
    rows.replaceInStrings(QStringLiteral("%1"), averageOfLastFive(samples));
    QCOMPARE(TargetRows::rows(*window), rows);
}

void TestProbeControl::deleteStopsOnlyThatRowsWorker()
{
    const QStringList addresses = {"127.0.0.51", "127.0.0.52", "127.0.0.53"};
    for (const QString &address : addresses)
        TargetRows::add(*window, address);
    clickStart();
    for (const QString &address : addresses)
        QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(address) >= 1, 10000);

    capture->clear();
    clickDelete("127.0.0.52");
    QCOMPARE(capture->lines().last(), QStringLiteral("Deleted IP \"127.0.0.52\" from table"));
    QCOMPARE(TargetTable::rowOf(form->pingResultArea, "127.0.0.52"), -1);
    QCOMPARE(form->pingResultArea->rowCount(), 2);
    QCOMPARE(workerCount(), 2);
    QCOMPARE(MainWindowTestAccess::workers(*window).at(0)->targetIp, addresses.at(0));
    QCOMPARE(MainWindowTestAccess::workers(*window).at(1)->targetIp, addresses.at(2));
    QVERIFY(!MainWindowTestAccess::latencyBuffers(*window).contains("127.0.0.52"));

    QCoreApplication::processEvents();
    const int deletedRequests = responder->requestCount("127.0.0.52");
    const int otherRequests = responder->requestCount("127.0.0.53");
    QTest::qWait(2500);
    QCOMPARE(responder->requestCount("127.0.0.52"), deletedRequests);
    QVERIFY(responder->requestCount("127.0.0.53") >= otherRequests + 2);
    QTRY_COMPARE(threadCount(), baseThreads + 2);
}

void TestProbeControl::deleteWithoutProbingStillPrunesAndLogs()
{
    TargetRows::add(*window, "127.0.0.61");
    TargetRows::add(*window, "127.0.0.62");
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onPingResult", Q_ARG(QString, "127.0.0.61"), Q_ARG(int, 3)));
    QVERIFY(QMetaObject::invokeMethod(window.get(), "onPingResult", Q_ARG(QString, "127.0.0.62"), Q_ARG(int, 4)));
    capture->clear();
    TargetRows::click(*window, 0, TargetTable::Delete);
    QCOMPARE(capture->lines(), (QStringList{"Removing buffer for inactive IP: \"127.0.0.61\"",
                                            "Deleted IP \"127.0.0.61\" from table"}));
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window).keys(), QStringList{"127.0.0.62"});
    // The remaining row's buttons act on the row they stand in.
    TargetRows::click(*window, 0, TargetTable::Delete);
    QCOMPARE(form->pingResultArea->rowCount(), 0);
}

void TestProbeControl::deleteAllThenReaddThenDeleteStopsLeftoverWorker()
{
    TargetRows::add(*window, "127.0.0.71");
    TargetRows::add(*window, "127.0.0.72");
    clickStart();
    QTest::mouseClick(form->deleteAllTargetButton, Qt::LeftButton);
    QCOMPARE(form->pingResultArea->rowCount(), 0);
    QCOMPARE(workerCount(), 2);
    // The probes go on without rows; their results still fill the buffers.
    const int requests = responder->requestCount("127.0.0.71");
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount("127.0.0.71") >= requests + 2, 10000);
    QTRY_VERIFY(MainWindowTestAccess::latencyBuffers(*window).contains("127.0.0.72"));

    TargetRows::add(*window, "127.0.0.71");
    capture->clear();
    TargetRows::click(*window, 0, TargetTable::Delete);
    QCOMPARE(workerCount(), 1);
    QCOMPARE(MainWindowTestAccess::workers(*window).first()->targetIp, QStringLiteral("127.0.0.72"));
    QVERIFY(capture->lines().contains("Removing buffer for inactive IP: \"127.0.0.72\""));
    QCoreApplication::processEvents();
    const int stopped = responder->requestCount("127.0.0.71");
    QTest::qWait(2200);
    QCOMPARE(responder->requestCount("127.0.0.71"), stopped);
}

void TestProbeControl::deleteDisposesFirstWorkerWithTheAddress()
{
    TargetRows::add(*window, "127.0.0.81");
    TargetRows::add(*window, "127.0.0.82");
    // A user may edit an address cell into a copy of another row's address.
    TargetRows::editAddress(*window, 1, "127.0.0.81");
    clickStart();
    const QList<PingWorker *> started = MainWindowTestAccess::workers(*window);
    QCOMPARE(started.size(), 2);

    TargetRows::click(*window, 1, TargetTable::Delete);
    QCOMPARE(MainWindowTestAccess::workers(*window), QList<PingWorker *>{started.at(1)});
    QCOMPARE(form->pingResultArea->rowCount(), 1);
    // The remaining row keeps its results coming from the second worker.
    capture->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!bufferLines("127.0.0.81").isEmpty(), 10000);
}

void TestProbeControl::closingWhileProbingEndsEverything()
{
    responder->setDefaultBehaviour(silent());
    for (int host = 1; host <= 32; ++host)
        TargetRows::add(*window, QStringLiteral("127.0.1.%1").arg(host));
    clickStart();
    QTRY_VERIFY_WITH_TIMEOUT(responder->totalRequestCount() >= 32, 10000);

    // Closing the last window ends the event loop, which returns its result.
    QApplication::setQuitOnLastWindowClosed(true);
    QTimer::singleShot(0, window.get(), &QWidget::close);
    const int result = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(result, 0);

    QElapsedTimer clock;
    clock.start();
    window.reset();
    // Every worker is waiting for a silent target; they end together.
    // Generous: waiting for the silent workers one after the other would take a minute.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // A thread that has finished may take a moment to leave the process; one
    // of the toolkit's idle pool threads may have left meanwhile too.
    QTRY_VERIFY2(threadCount() <= baseThreads,
                 qPrintable(QStringLiteral("%1 threads, %2 before").arg(threadCount()).arg(baseThreads)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(openFileCount(), baseFds);
}

void TestProbeControl::quickStartStopCycles()
{
    responder->setDefaultBehaviour(replyAfter(1));
    for (int host = 1; host <= 32; ++host)
        TargetRows::add(*window, QStringLiteral("127.0.2.%1").arg(host));
    for (int cycle = 0; cycle < 100; ++cycle) {
        clickStart();
        QCOMPARE(workerCount(), 32);
        if (cycle % 10 == 0)
            QTest::qWait(20);
        clickStart();
        QCOMPARE(workerCount(), 0);
        QCoreApplication::processEvents();
    }
    QCOMPARE(form->startPingButton->text(), startCaption);
    QTRY_COMPARE(threadCount(), baseThreads);
    QCOMPARE(openFileCount(), baseFds);
    const int requests = responder->totalRequestCount();
    QTest::qWait(1500);
    QCOMPARE(responder->totalRequestCount(), requests);
}

void TestProbeControl::deletingRowsWhileProbing()
{
    responder->setDefaultBehaviour(replyAfter(2));
    responder->setBehaviour("127.0.3.5", silent());
    for (int host = 1; host <= 16; ++host)
        TargetRows::add(*window, QStringLiteral("127.0.3.%1").arg(host));
    clickStart();
    for (int remaining = 16; remaining > 0; --remaining) {
        TargetRows::click(*window, remaining / 2, TargetTable::Delete);
        QCOMPARE(form->pingResultArea->rowCount(), remaining - 1);
        QCOMPARE(workerCount(), remaining - 1);
        QTest::qWait(remaining % 3 == 0 ? 30 : 0);
    }
    QCOMPARE(form->startPingButton->text(), stopCaption);
    QTRY_COMPARE(threadCount(), baseThreads);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(openFileCount(), baseFds);
    clickStart();
    QCOMPARE(form->startPingButton->text(), startCaption);
}

void TestProbeControl::wholeSubnet()
{
    QVERIFY(TargetRows::addTestSubnet(*window));

    clickStart();
    QCOMPARE(workerCount(), 255);
    const QString broadcast = QStringLiteral("127.1.2.255");
    QTRY_VERIFY_WITH_TIMEOUT(TargetRows::showLatencies(*window, {broadcast}), 20000);
    // The system refuses to send to the broadcast address of the /24.
    QTRY_COMPARE_WITH_TIMEOUT(latencyOf(broadcast), QStringLiteral("Timeout"), 10000);
    QVERIFY(capture->lines().contains(QStringLiteral("Sendto failed for \"127.1.2.255\" : 13")));
    // Answering targets never time out, whatever the others do.
    for (const QString &line : capture->linesStartingWith("Buffer for ")) {
        if (!line.startsWith(QStringLiteral("Buffer for \"%1\"").arg(broadcast)))
            QVERIFY2(!line.contains("-1"), qPrintable(line));
    }
    // The kernel keeps the other targets' replies away from each probe; only a
    // reply already on its way while a socket was being restricted can slip in.
    const int results = capture->linesStartingWith("Buffer for ").size();
    const int foreign = capture->linesStartingWith("Received reply from wrong IP").size();
    QVERIFY2(foreign * 100 <= results, qPrintable(QStringLiteral("%1 of %2").arg(foreign).arg(results)));

    QElapsedTimer clock;
    clock.start();
    clickStart();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(threadCount(), baseThreads);
}

QTEST_MAIN(TestProbeControl)
#include "tst_probecontrol.moc"
