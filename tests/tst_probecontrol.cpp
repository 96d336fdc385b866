// Probing switched on and off from the real window, rows deleted while
// probing, the window closed while probing: against the tests' own echo
// responder on 127.0.0.0/8 inside a private network namespace.
#include "app/mainwindow.h"
#include "probe/pingworker.h"
#include "support/echoresponder.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/netns.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QThread>
#include <QtTest>

namespace {

int countEntries(const char *path)
{
    return int(QDir(QString::fromLatin1(path)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}
int threadCount() { return countEntries("/proc/self/task"); }
int fdCount() { return countEntries("/proc/self/fd"); }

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

// A latency cell showing a measured time rather than "Timeout" or "N/A".
bool isLatency(const QString &text)
{
    return QRegularExpression(QStringLiteral("^\\d+ ms$")).match(text).hasMatch();
}

const QString startCaption = QStringLiteral("开始");
const QString stopCaption = QStringLiteral("停止");

} // namespace

class TestProbeControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startWithEmptyTable();
    void liveResults_data();
    void liveResults();
    void rowAddedWhileProbingWaitsForRestart();
    void reorderingKeepsResultsOnTheirRows();
    void stopKeepsCellsAndBuffersAndLeavesNothingRunning();
    void deleteStopsOnlyThatRowsWorker();
    void deleteWithoutProbingStillPrunesAndLogs();
    void deleteAllThenReaddThenDeleteStopsLeftoverWorker();
    void deleteDisposesFirstWorkerWithTheAddress();
    void closingWhileProbingEndsEverything();
    void quickStartStopCycles();
    void deletingRowsWhileProbing();
    void wholeSubnet();

private:
    void addTarget(const QString &address);
    void clickStart();
    int rowOf(const QString &address) const;
    QString latencyOf(const QString &address) const;
    QPushButton *rowButton(int row, int column) const;
    void clickRowButton(int row, int column);
    QStringList bufferLines(const QString &address) const;
    bool everyRowShowsLatencyBut(const QString &excluded) const;
    int workerCount() const { return MainWindowTestAccess::workers(*window).size(); }

    EchoResponder *responder = nullptr;
    MessageCapture *capture = nullptr;
    MainWindow *window = nullptr;
    MainWindowForm *form = nullptr;
    int baseThreads = 0;
    int baseFds = 0;
};

void TestProbeControl::initTestCase()
{
    // Row buttons are found by their place in the table, so lay it out for real.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestProbeControl::init()
{
    ZENTIRO_REQUIRE_NETNS();
    responder = new EchoResponder;
    responder->setDefaultBehaviour(replyAfter(0));
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
    capture = new MessageCapture;
    window = new MainWindow;
    form = MainWindowTestAccess::form(*window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    baseThreads = threadCount();
    baseFds = fdCount();
}

void TestProbeControl::cleanup()
{
    delete window;
    window = nullptr;
    form = nullptr;
    // Threads finish inside the destructor; let their deferred deletions run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete capture;
    capture = nullptr;
    delete responder;
    responder = nullptr;
}

void TestProbeControl::addTarget(const QString &address)
{
    const QStringList parts = address.split('.');
    QLineEdit *boxes[] = {form->targetIPPart1, form->targetIPPart2, form->targetIPPart3,
                          form->targetIPPart4};
    for (int i = 0; i < 4; ++i) {
        boxes[i]->clear();
        QTest::keyClicks(boxes[i], parts.at(i));
    }
    QTest::mouseClick(form->addTargetButton, Qt::LeftButton);
}

void TestProbeControl::clickStart()
{
    QTest::mouseClick(form->startPingButton, Qt::LeftButton);
}

int TestProbeControl::rowOf(const QString &address) const
{
    for (int row = 0; row < form->pingResultArea->rowCount(); ++row) {
        if (form->pingResultArea->item(row, 0)->text() == address)
            return row;
    }
    return -1;
}

QString TestProbeControl::latencyOf(const QString &address) const
{
    const int row = rowOf(address);
    return row < 0 ? QString() : form->pingResultArea->item(row, 1)->text();
}

QPushButton *TestProbeControl::rowButton(int row, int column) const
{
    return qobject_cast<QPushButton *>(form->pingResultArea->cellWidget(row, column));
}

void TestProbeControl::clickRowButton(int row, int column)
{
    form->pingResultArea->scrollToItem(form->pingResultArea->item(row, 0));
    QPushButton *button = rowButton(row, column);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

QStringList TestProbeControl::bufferLines(const QString &address) const
{
    return capture->linesStartingWith(QStringLiteral("Buffer for \"%1\" : ").arg(address));
}

bool TestProbeControl::everyRowShowsLatencyBut(const QString &excluded) const
{
    for (int row = 0; row < form->pingResultArea->rowCount(); ++row) {
        const QString address = form->pingResultArea->item(row, 0)->text();
        if (address != excluded && !form->pingResultArea->item(row, 1)->text().endsWith(QLatin1String(" ms")))
            return false;
    }
    return true;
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

    addTarget(address);
    QCOMPARE(latencyOf(address), QStringLiteral("N/A"));
    clickStart();
    QCOMPARE(workerCount(), 1);
    QCOMPARE(MainWindowTestAccess::workers(*window).first()->targetIp, address);

    const int wanted = answers ? 4 : 2;
    QTRY_VERIFY_WITH_TIMEOUT(bufferLines(address).size() >= wanted, 10000);
    const QStringList lines = bufferLines(address);
    const QRegularExpression pattern(QStringLiteral("^Buffer for \"127\\.0\\.0\\.20\" : \\((-?\\d+)\\)$"));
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
        closeToDelay = closeToDelay || latency <= delayMs + 1;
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

void TestProbeControl::rowAddedWhileProbingWaitsForRestart()
{
    const QString first = QStringLiteral("127.0.0.21");
    const QString added = QStringLiteral("127.0.0.22");
    addTarget(first);
    clickStart();
    addTarget(added);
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
        addTarget(address);
    clickStart();

    // Pin the last row, then move the new first row down, by real clicks.
    clickRowButton(2, 4);
    QCOMPARE(form->pingResultArea->item(0, 0)->text(), mute);
    clickRowButton(0, 3);
    QCOMPARE(form->pingResultArea->item(1, 0)->text(), mute);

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

void TestProbeControl::stopKeepsCellsAndBuffersAndLeavesNothingRunning()
{
    form->radioButton5Time->setChecked(true);
    QStringList addresses;
    for (int host = 40; host < 48; ++host) {
        addresses.append(QStringLiteral("127.0.0.%1").arg(host));
        addTarget(addresses.last());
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
    QCOMPARE(fdCount(), baseFds);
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

void TestProbeControl::deleteStopsOnlyThatRowsWorker()
{
    const QStringList addresses = {"127.0.0.51", "127.0.0.52", "127.0.0.53"};
    for (const QString &address : addresses)
        addTarget(address);
    clickStart();
    for (const QString &address : addresses)
        QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(address) >= 1, 10000);

    capture->clear();
    clickRowButton(1, 5);
    QCOMPARE(capture->lines().last(), QStringLiteral("Deleted IP \"127.0.0.52\" from table"));
    QCOMPARE(rowOf("127.0.0.52"), -1);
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
    addTarget("127.0.0.61");
    addTarget("127.0.0.62");
    QVERIFY(QMetaObject::invokeMethod(window, "onPingResult", Q_ARG(QString, "127.0.0.61"), Q_ARG(int, 3)));
    QVERIFY(QMetaObject::invokeMethod(window, "onPingResult", Q_ARG(QString, "127.0.0.62"), Q_ARG(int, 4)));
    capture->clear();
    clickRowButton(0, 5);
    QCOMPARE(capture->lines(), (QStringList{"Removing buffer for inactive IP: \"127.0.0.61\"",
                                            "Deleted IP \"127.0.0.61\" from table"}));
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window).keys(), QStringList{"127.0.0.62"});
    // The remaining row's buttons act on the row they stand in.
    clickRowButton(0, 5);
    QCOMPARE(form->pingResultArea->rowCount(), 0);
}

void TestProbeControl::deleteAllThenReaddThenDeleteStopsLeftoverWorker()
{
    addTarget("127.0.0.71");
    addTarget("127.0.0.72");
    clickStart();
    QTest::mouseClick(form->deleteAllTargetButton, Qt::LeftButton);
    QCOMPARE(form->pingResultArea->rowCount(), 0);
    QCOMPARE(workerCount(), 2);
    // The probes go on without rows; their results still fill the buffers.
    const int requests = responder->requestCount("127.0.0.71");
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount("127.0.0.71") >= requests + 2, 10000);
    QTRY_VERIFY(MainWindowTestAccess::latencyBuffers(*window).contains("127.0.0.72"));

    addTarget("127.0.0.71");
    capture->clear();
    clickRowButton(0, 5);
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
    addTarget("127.0.0.81");
    addTarget("127.0.0.82");
    // A user may edit an address cell into a copy of another row's address.
    form->pingResultArea->item(1, 0)->setText("127.0.0.81");
    clickStart();
    const QList<PingWorker *> started = MainWindowTestAccess::workers(*window);
    QCOMPARE(started.size(), 2);

    clickRowButton(1, 5);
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
        addTarget(QStringLiteral("127.0.1.%1").arg(host));
    clickStart();
    QTRY_VERIFY_WITH_TIMEOUT(responder->totalRequestCount() >= 32, 10000);

    // Closing the last window ends the event loop, which returns its result.
    QApplication::setQuitOnLastWindowClosed(true);
    QTimer::singleShot(0, window, &QWidget::close);
    const int result = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(result, 0);

    QElapsedTimer clock;
    clock.start();
    delete window;
    window = nullptr;
    // Every worker is waiting for a silent target; they end together.
    // Generous: waiting for the silent workers one after the other would take a minute.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // A thread that has finished may take a moment to leave the process.
    QTRY_COMPARE(threadCount(), baseThreads);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(fdCount(), baseFds);
}

void TestProbeControl::quickStartStopCycles()
{
    responder->setDefaultBehaviour(replyAfter(1));
    for (int host = 1; host <= 32; ++host)
        addTarget(QStringLiteral("127.0.2.%1").arg(host));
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
    QCOMPARE(fdCount(), baseFds);
    const int requests = responder->totalRequestCount();
    QTest::qWait(1500);
    QCOMPARE(responder->totalRequestCount(), requests);
}

void TestProbeControl::deletingRowsWhileProbing()
{
    responder->setDefaultBehaviour(replyAfter(2));
    responder->setBehaviour("127.0.3.5", silent());
    for (int host = 1; host <= 16; ++host)
        addTarget(QStringLiteral("127.0.3.%1").arg(host));
    clickStart();
    for (int remaining = 16; remaining > 0; --remaining) {
        clickRowButton(remaining / 2, 5);
        QCOMPARE(form->pingResultArea->rowCount(), remaining - 1);
        QCOMPARE(workerCount(), remaining - 1);
        QTest::qWait(remaining % 3 == 0 ? 30 : 0);
    }
    QCOMPARE(form->startPingButton->text(), stopCaption);
    QTRY_COMPARE(threadCount(), baseThreads);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(fdCount(), baseFds);
    clickStart();
    QCOMPARE(form->startPingButton->text(), startCaption);
}

void TestProbeControl::wholeSubnet()
{
    const int loopback = form->interfaceComboBox->findText("lo");
    QVERIFY(loopback >= 0);
    form->interfaceComboBox->setCurrentIndex(loopback);
    form->ipAddressComboBox->setCurrentIndex(form->ipAddressComboBox->findText("127.1.2.3"));
    QTest::mouseClick(form->addAllTargetButton, Qt::LeftButton);
    QCOMPARE(form->pingResultArea->rowCount(), 255);

    clickStart();
    QCOMPARE(workerCount(), 255);
    const QString broadcast = QStringLiteral("127.1.2.255");
    QTRY_VERIFY_WITH_TIMEOUT(everyRowShowsLatencyBut(broadcast), 20000);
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
