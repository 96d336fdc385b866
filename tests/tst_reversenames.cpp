// SPDX-License-Identifier: MIT
// Host names of targets from the system resolver, looked up in the
// background: in a namespace whose hosts file names some loopback addresses.
#include "app/mainwindow.h"
#include "history/historyviews.h"
#include "history/historywindow.h"
#include "lists/reversenames.h"
#include "lists/targetlists.h"
#include "support/mainwindowtestaccess.h"
#include "support/netns.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QtTest>
#include <QtWidgets>

#include <atomic>
#include <memory>

namespace {
// This is an upper limit, not a delay: the waits that use it end as soon as their condition holds.
constexpr int resultWaitMs = 20000;

// A resolver that answers only once the gate opens.
QSemaphore gate;
// The counters and the gate are shared by the tests and by the threads that run lookups, so they
// are atomics, and init() sets them back to zero.
std::atomic<int> asked{0};
std::atomic<int> inside{0};
std::atomic<int> mostInside{0};

// Counts itself in, waits at the gate, counts itself out. The test thread reads how many lookups
// hang from inside and the highest number so far from mostInside.
QString gatedResolver(const QString &address)
{
    ++asked;
    const int now = ++inside;
    int most = mostInside.load();
    // A failed exchange loads the current maximum into most. The loop therefore ends once this
    // thread has stored its count or another has stored one at least as high.
    while (now > most && !mostInside.compare_exchange_weak(most, now)) {
    }
    // Each caller hands the permit straight back, so a single release() from the test lets the
    // waiting lookups through one after another. Whoever opened the gate must acquire() again to
    // shut it.
    gate.acquire();
    gate.release();
    --inside;
    return address.endsWith(QLatin1Char('1')) ? QString() : QStringLiteral("host-") + address;
}
} // namespace

class TestReverseNames : public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void systemResolverReadsTheHostsFile_data();
    void systemResolverReadsTheHostsFile();
    void eachAddressOnceAFewAtATime();
    void hostNamesShowOnceProbingStarts();
    void slowResolverDelaysNothing();

private:
    QString tooltipAt(int row);
    void clickStart();

};

void TestReverseNames::init()
{
    asked = 0;
    inside = 0;
    mostInside = 0;
    openWindow();
}

void TestReverseNames::cleanup()
{
    // The window closes while lookups may still hang. Then the gate opens, and the permit is taken
    // back only after inside has dropped to zero; taken earlier, it would leave the rest blocked.
    closeWindow();
    // Lookups left waiting end now; their owner is gone.
    gate.release();
    QTRY_COMPARE(inside.load(), 0);
    gate.acquire();
}

// Sends the help event that a resting mouse would cause, aimed at the middle of the row's latency
// cell. Without a visible tooltip the result is an empty string.
QString TestReverseNames::tooltipAt(int row)
{
    QTableWidget *table = TargetRows::table(*window);
    const QPoint position = table->visualRect(table->model()->index(row, TargetTable::Latency)).center();
    QHelpEvent event(QEvent::ToolTip, position, table->viewport()->mapToGlobal(position));
    QApplication::sendEvent(table->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The same button starts and stops probing, so a second call in a test stops it.
void TestReverseNames::clickStart()
{
    QTest::mouseClick(MainWindowTestAccess::form(*window)->startPingButton, Qt::LeftButton);
}

void TestReverseNames::systemResolverReadsTheHostsFile_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");

    QTest::newRow("named") << "127.1.2.10" << "alpha.zentiro.test";
    QTest::newRow("another") << "127.1.2.11" << "beta.zentiro.test";
    // Zero-padded parts must be read as decimal: 010 is 10 here, not octal 8, so this is the same
    // address as 127.1.2.10.
    QTest::newRow("named, with leading zeros") << "127.001.2.010" << "alpha.zentiro.test";
    QTest::newRow("not named") << "127.1.2.12" << "";
    // Some system parsers take three parts as a short form of an address; here the result must be
    // empty.
    QTest::newRow("no address") << "127.1.2" << "";
}

void TestReverseNames::systemResolverReadsTheHostsFile()
{
    ZENTIRO_REQUIRE_NETNS();
    QFETCH(QString, address);
    QFETCH(QString, host);
    QCOMPARE(ReverseNames::systemResolver(address), host);
}

void TestReverseNames::eachAddressOnceAFewAtATime()
{
    ReverseNames names(nullptr, &gatedResolver);
    QSignalSpy found(&names, &ReverseNames::found);
    QStringList addresses;
    for (int host = 1; host <= 10; ++host)
        addresses.append(QStringLiteral("10.0.0.%1").arg(host));
    names.lookUp(addresses);
    names.lookUp(addresses.mid(2, 5));
    QCOMPARE(names.pending(), 10);
    // The gate stays shut until the limit is reached. Otherwise quick lookups might never overlap
    // and the maximum checked below would prove nothing.
    QTRY_COMPARE(inside.load(), ReverseNames::maxRunning);
    gate.release();
    QTRY_COMPARE(names.pending(), 0);
    // Shuts the gate again. A permit left over here would keep it open for the next test, since
    // cleanup() takes back only the one it releases.
    gate.acquire();
    QCOMPARE(asked.load(), 10);
    QCOMPARE(mostInside.load(), ReverseNames::maxRunning);
    // Failures say nothing: 10.0.0.1 has no name here.
    QCOMPARE(found.size(), 9);
    names.lookUp(addresses);
    QCOMPARE(names.pending(), 0);
    QCOMPARE(asked.load(), 10);
}

void TestReverseNames::hostNamesShowOnceProbingStarts()
{
    ZENTIRO_REQUIRE_NETNS();
    TargetRows::add(*window, QStringLiteral("127.1.2.10"));
    TargetRows::add(*window, QStringLiteral("127.1.2.12"));
    window->targetLists()->names().setName(QStringLiteral("127.1.2.10"), QStringLiteral("lab"));
    HistoryWindow *shown = MainWindowTestAccess::history(*window)->openHistory(QStringLiteral("127.1.2.10"));
    // Nothing is looked up before probing starts.
    TargetRows::settle();
    QCOMPARE(window->targetLists()->names().hostName(QStringLiteral("127.1.2.10")), QString());
    clickStart();
    QTRY_COMPARE(shown->windowTitle(), QStringLiteral("历史记录 - 127.1.2.10 lab（alpha.zentiro.test）"));
    QVERIFY(tooltipAt(0).startsWith(QStringLiteral("127.1.2.10 lab（alpha.zentiro.test）\n")));
    // An empty name proves something only after the lookups have ended; before that it could just
    // mean that the answer is still to come.
    QTRY_COMPARE(window->targetLists()->hostNameLookups().pending(), 0);
    QCOMPARE(window->targetLists()->names().hostName(QStringLiteral("127.1.2.12")), QString());
    clickStart();
}

void TestReverseNames::slowResolverDelaysNothing()
{
    ZENTIRO_REQUIRE_NETNS();
    window->targetLists()->setResolver(&gatedResolver);
    const QStringList addresses{"127.1.2.10", "127.1.2.11", "127.1.2.12", "127.1.2.13", "127.1.2.14"};
    for (const QString &address : addresses)
        TargetRows::add(*window, address);
    clickStart();
    QTRY_COMPARE(inside.load(), ReverseNames::maxRunning);
    // Every row gets its results while the lookups hang.
    for (const QString &address : addresses)
        QTRY_VERIFY_WITH_TIMEOUT(TargetRows::latencyOf(*window, address) != QLatin1String("N/A"), resultWaitMs);
    // Lookups that run and those still queued both count as pending, so with the gate shut the
    // number is five.
    QCOMPARE(window->targetLists()->hostNameLookups().pending(), addresses.size());
    // Stopping and closing the window do not wait for them either.
    clickStart();
    QCOMPARE(MainWindowTestAccess::form(*window)->startPingButton->text(), QStringLiteral("开始"));
    QVERIFY(MainWindowTestAccess::workers(*window).isEmpty());
    // The lookups still hang after the window is gone, which shows that closing did not wait for
    // them. A new window is opened because cleanup() closes one.
    closeWindow();
    QCOMPARE(inside.load(), ReverseNames::maxRunning);
    openWindow();
}

QTEST_MAIN(TestReverseNames)
#include "tst_reversenames.moc"
