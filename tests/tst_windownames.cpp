// SPDX-License-Identifier: MIT
// Targets written as host names in the window: pasted like addresses, probed
// at the address the system resolver gives, shown as written; a name that
// no longer resolves shows 未解析 and is never down. Runs in a namespace
// whose /etc/hosts is a file of the test's own.
#include "alerts/alertcontrol.h"
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "history/historyviews.h"
#include "history/historywindow.h"
#include "history/samplehistory.h"
#include "history/targethistories.h"
#include "lists/targetlists.h"
#include "support/eventlogquery.h"
#include "support/hostsfile.h"
#include "support/mainwindowtestaccess.h"
#include "support/probingwindowfixture.h"
#include "support/targetrows.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString name = QStringLiteral("nas.lan");
const QString address = QStringLiteral("127.1.2.10");
const QString other = QStringLiteral("127.1.2.11");
const QString unresolved = QStringLiteral("未解析");
// Short, so that a removed record is seen within a few probes.
constexpr int refreshMs = 200;
constexpr int waitMs = 30000;
} // namespace

using EventLogQuery::noteCount;
using EventLogQuery::wentDown;

class TestWindowNames : public ProbingWindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void pastedNameIsProbedAtItsAddress();
    void unresolvedNameIsNeverDown();
    void rowsKeepTheirMicroseconds();
    void ipv6NameIsProbedAtItsAddress();

private:
    // Pastes the targets, names the test's way to a short refresh, starts.
    void pasteAndStart(const QString &text);

    std::unique_ptr<QTemporaryDir> folder;
};

void TestWindowNames::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    QVERIFY(HostsFile::mountOver(*folder));
}

void TestWindowNames::init()
{
    QVERIFY(HostsFile::write(address.toLatin1() + ' ' + name.toLatin1() + '\n'));
    openProbingWindow();
}

void TestWindowNames::pasteAndStart(const QString &text)
{
    window->monitoringCore()->names().setRefreshInterval(refreshMs);
    window->targetLists()->pasteText(text);
    TargetRows::clickStart(*window);
}

void TestWindowNames::pastedNameIsProbedAtItsAddress()
{
    pasteAndStart(name);
    QCOMPARE(TargetRows::column(*window, 0), QStringList{name});
    QTRY_VERIFY_WITH_TIMEOUT(TargetRows::isLatency(TargetRows::latencyOf(*window, name)), waitMs);
    QVERIFY(responder->requestCount(address) > 0);
    QVERIFY(TargetRows::latencyTooltip(*window, 0).startsWith(QStringLiteral("解析为 127.1.2.10\n")));
    const HistoryWindow *shown = MainWindowTestAccess::history(*window)->openHistory(name);
    QCOMPARE(shown->windowTitle(), QStringLiteral("历史记录 - nas.lan（127.1.2.10）"));
    // The row's samples are the name's, as an address row's are its address's.
    QVERIFY(!capture->linesStartingWith(QStringLiteral("Buffer for \"nas.lan\" : ")).isEmpty());
    QVERIFY(capture->linesStartingWith(QStringLiteral("Buffer for \"127.1.2.10\"")).isEmpty());
}

// Another address goes down meanwhile: the name that stopped resolving
// would have too, were it probed, and would share its notification.
void TestWindowNames::unresolvedNameIsNeverDown()
{
    QSignalSpy notified(window->alertControl(), &AlertControl::notified);
    pasteAndStart(name + QLatin1Char(' ') + other);
    QTRY_VERIFY_WITH_TIMEOUT(TargetRows::showLatencies(*window), waitMs);

    QVERIFY(HostsFile::write(QByteArray()));
    QTRY_COMPARE_WITH_TIMEOUT(TargetRows::latencyOf(*window, name), unresolved, waitMs);
    const int requests = responder->requestCount(address);
    EchoResponder::Behaviour silent;
    silent.reply = false;
    responder->setBehaviour(other, silent);
    QTRY_VERIFY_WITH_TIMEOUT(!notified.isEmpty(), waitMs);
    QVERIFY2(notified.at(0).at(0).toString().startsWith(QStringLiteral("目标中断")),
             qPrintable(notified.at(0).at(0).toString()));
    const EventLog &events = window->alertControl()->events();
    QVERIFY(wentDown(events, other));
    QVERIFY(!wentDown(events, name));
    QCOMPARE(noteCount(events, name + QStringLiteral(" 无法解析，暂停探测")), 1);
    QCOMPARE(TargetRows::latencyOf(*window, name), unresolved);
    QVERIFY(responder->requestCount(address) <= requests + 1);
    QVERIFY(!TargetRows::latencyTooltip(*window, 0).contains(address));
}

// Name rows and address rows alike: the history holds the kernel's
// microseconds, not the table's whole milliseconds.
void TestWindowNames::rowsKeepTheirMicroseconds()
{
    pasteAndStart(name + QLatin1Char(' ') + other);
    const TargetHistories &histories = window->monitoringCore()->histories();
    for (const QString &target : {name, other}) {
        QTRY_VERIFY_WITH_TIMEOUT(histories.find(target) && histories.find(target)->size() >= 2, waitMs);
        const SampleHistory &history = *histories.find(target);
        for (int index = 0; index < history.size(); ++index) {
            QVERIFY(history.at(index).latency >= 0);
            QVERIFY2(!history.at(index).wholeMs, qPrintable(target));
        }
    }
}

// "v6:" asks for the name's IPv6 address; the kernel of the test's
// namespace answers on ::1.
void TestWindowNames::ipv6NameIsProbedAtItsAddress()
{
    const QString ipv6Name = QStringLiteral("v6:nas6.lan");
    QVERIFY(HostsFile::write("127.1.2.12 nas6.lan\n::1 nas6.lan\n"));
    pasteAndStart(ipv6Name);
    QCOMPARE(TargetRows::column(*window, 0), QStringList{ipv6Name});
    QTRY_VERIFY2_WITH_TIMEOUT(TargetRows::isLatency(TargetRows::latencyOf(*window, ipv6Name)),
                              qPrintable(TargetRows::latencyOf(*window, ipv6Name) + QLatin1Char('|')
                                         + TargetRows::latencyTooltip(*window, 0)),
                              waitMs);
    QVERIFY(TargetRows::latencyTooltip(*window, 0).startsWith(QStringLiteral("解析为 ::1\n")));
    QCOMPARE(responder->requestCount(QStringLiteral("127.1.2.12")), 0);
}

QTEST_MAIN(TestWindowNames)
#include "tst_windownames.moc"
