// SPDX-License-Identifier: MIT
// Probing under limits: few descriptors, little address space, threads that
// can't be created; and a row whose address the user edits while probing.
// Against the tests' echo responder on 127.0.0.0/8 inside a private network
// namespace.
#include "app/mainwindow.h"
#include "platform/processlimits.h"
#include "support/echoresponder.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/probingwindowfixture.h"
#include "support/processresources.h"
#include "support/targetrows.h"
#include "targets/targettable.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

#include <sys/resource.h>

namespace {

const char childVariable[] = "ZENTIRO_HARDENING_CHILD";
const QString broadcast = QStringLiteral("127.1.2.255");
constexpr int addressColumn = TargetTable::Address;
constexpr int latencyColumn = TargetTable::Latency;

rlim_t openFileLimit(rlim_t rlimit::*which)
{
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.*which;
}

int threadStarts = 0;

// Every other thread fails to start, as when the system runs out of them.
void everyOtherThreadFails(QThread *thread)
{
    if (threadStarts++ % 2 == 0)
        thread->start();
}

} // namespace

class TestProbeHardening : public ProbingWindowFixture
{
    Q_OBJECT

private slots:
    void fewDescriptorsAndLittleAddressSpace();
    void fewDescriptorsAndLittleAddressSpaceChild();
    void threadsThatCannotStart();
    void editedAddressIsANewTarget();
    void latencyCellIsReadOnly();

private:
    bool isChild() const { return qEnvironmentVariableIsSet(childVariable); }
    void clickStart() { TargetRows::clickStart(*window); }
    QStringList column(int column) const { return TargetRows::column(*window, column); }
    // Rows whose cell shows a latency, after waiting for every row but the
    // excluded ones to show one.
    bool waitForLatencies(const QStringList &excluded, int timeoutMs = 15000) const;

};

bool TestProbeHardening::waitForLatencies(const QStringList &excluded, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return TargetRows::showLatencies(*window, excluded); }, timeoutMs);
}

void TestProbeHardening::fewDescriptorsAndLittleAddressSpace()
{
    if (isChild())
        QSKIP("runs in the parent");
    // The child has 64 descriptors (192 at most) and 1.5 GB of address
    // space; 255 threads with the default 8 MB stacks would want 2 GB, and a
    // /24 with a descriptor or two per target would run out.
    QStringList limits { QStringLiteral("--nofile=64:192") };
#ifndef __SANITIZE_ADDRESS__
    limits << QStringLiteral("--as=1500000000");
#endif
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("prlimit"),
                limits + QStringList { QCoreApplication::applicationFilePath(),
                                       QStringLiteral("fewDescriptorsAndLittleAddressSpaceChild") });
    QVERIFY(child.waitForFinished(240000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

void TestProbeHardening::fewDescriptorsAndLittleAddressSpaceChild()
{
    if (!isChild())
        QSKIP("runs in a child with lowered limits");
    // What the program does first.
    ProcessLimits::raiseOpenFileLimit();
    QCOMPARE(openFileLimit(&rlimit::rlim_cur), rlim_t(192));

    QVERIFY(TargetRows::addTestSubnet(*window));
    const int baseThreads = ProcessResources::threadCount();
    clickStart();
    const QStringList failed = capture->linesStartingWith(QStringLiteral("Thread creation failed for"));
    QVERIFY2(!failed.isEmpty() && failed.size() < 200, qPrintable(QString::number(failed.size())));
    QStringList unstarted;
    const QStringList addresses = column(addressColumn);
    for (int row = addresses.size() - failed.size(); row < addresses.size(); ++row)
        unstarted << addresses.at(row);
    // The rows that got no worker are the last ones, each named once, each
    // showing "Timeout" at once; the others probe.
    QStringList expectedLines;
    for (const QString &address : qAsConst(unstarted))
        expectedLines << QStringLiteral("Thread creation failed for \"%1\"").arg(address);
    QCOMPARE(failed, expectedLines);
    QCOMPARE(MainWindowTestAccess::workers(*window).size(), 255 - failed.size());
    QVERIFY(waitForLatencies(unstarted + QStringList { broadcast }));
    for (const QString &address : qAsConst(unstarted))
        QCOMPARE(column(latencyColumn).at(column(addressColumn).indexOf(address)), QStringLiteral("Timeout"));

    // Stopping leaves nothing behind; with fewer targets every row probes.
    clickStart();
    QTRY_COMPARE_WITH_TIMEOUT(ProcessResources::threadCount(), baseThreads, 10000);
    QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton, Qt::LeftButton);
    constexpr int fewer = 20;
    for (int host = 1; host <= fewer; ++host)
        TargetRows::add(*window, QStringLiteral("127.1.2.%1").arg(host));
    capture->clear();
    clickStart();
    QCOMPARE(MainWindowTestAccess::workers(*window).size(), fewer);
    QVERIFY(waitForLatencies({}));
    QCOMPARE(capture->linesStartingWith(QStringLiteral("Thread creation failed for")), QStringList());
    clickStart();
}

void TestProbeHardening::threadsThatCannotStart()
{
    for (int host = 10; host < 14; ++host)
        TargetRows::add(*window, QStringLiteral("127.1.2.%1").arg(host));
    const int baseThreads = ProcessResources::threadCount();
    threadStarts = 0;
    MainWindowTestAccess::setWorkerThreadStarter(*window, &everyOtherThreadFails);
    clickStart();
    QCOMPARE(capture->linesStartingWith(QStringLiteral("Thread creation failed for")),
             (QStringList { R"(Thread creation failed for "127.1.2.11")",
                            R"(Thread creation failed for "127.1.2.13")" }));
    QCOMPARE(MainWindowTestAccess::workers(*window).size(), 2);
    QVERIFY(waitForLatencies({ QStringLiteral("127.1.2.13"), QStringLiteral("127.1.2.11") }));
    QCOMPARE(column(latencyColumn).mid(0, 4).filter(QStringLiteral("Timeout")).size(), 2);
    clickStart();
    // Nothing of the failed workers is left; a later start succeeds.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessResources::threadCount(), baseThreads, 10000);
    MainWindowTestAccess::setWorkerThreadStarter(*window, &MainWindowTestAccess::realThreadStarter);
    clickStart();
    QCOMPARE(MainWindowTestAccess::workers(*window).size(), 4);
    QVERIFY(waitForLatencies({}));
    clickStart();
}

void TestProbeHardening::editedAddressIsANewTarget()
{
    TargetRows::add(*window, QStringLiteral("127.1.2.10"));
    clickStart();
    QVERIFY(waitForLatencies({}));

    // The user types another address into the probed row.
    TargetRows::editAddress(*window, 0, QStringLiteral("127.1.2.20"));
    QCOMPARE(TargetRows::rows(*window), QStringList { QStringLiteral("127.1.2.20|N/A") });

    // The old address's results find no row; the new one waits for a restart.
    capture->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!capture->linesStartingWith(QStringLiteral("Buffer for \"127.1.2.10\"")).isEmpty(), 5000);
    QCOMPARE(TargetRows::rows(*window), QStringList { QStringLiteral("127.1.2.20|N/A") });
    clickStart();
    clickStart();
    QVERIFY(waitForLatencies({}));
    QCOMPARE(responder->requestCount(QStringLiteral("127.1.2.20")) > 0, true);
    clickStart();
}

void TestProbeHardening::latencyCellIsReadOnly()
{
    TargetRows::add(*window, QStringLiteral("127.1.2.10"));
    QTableWidget *table = TargetRows::table(*window);
    table->editItem(table->item(0, latencyColumn));
    QVERIFY(table->findChildren<QLineEdit *>().isEmpty());
    // Unchanged text is no edit: the latency stays.
    table->setItem(0, latencyColumn, new QTableWidgetItem(QStringLiteral("7 ms")));
    TargetRows::editAddress(*window, 0, QStringLiteral("127.1.2.10"));
    QCOMPARE(TargetRows::rows(*window), QStringList { QStringLiteral("127.1.2.10|7 ms") });
}

QTEST_MAIN(TestProbeHardening)
#include "tst_probehardening.moc"
