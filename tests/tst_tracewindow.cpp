// SPDX-License-Identifier: MIT
// 路由跟踪… from a target's context menu, over the routed chain of private
// namespaces: the window shows the hops in order and keeps the window's
// thread free.
#include "support/contextmenu.h"
#include "support/netns.h"
#include "support/routechain.h"
#include "support/stallmeter.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"
#include "trace/tracesession.h"
#include "trace/tracewindow.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QtTest>

namespace {

constexpr int traceTimeoutMs = 60000;
// A round left to end on the window's thread would stand it still for a
// second; a paint or a table update takes far less than this.
constexpr int stallLimitMs = 500;
constexpr int roundsWatched = 3;

QStringList column(const QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

} // namespace

class TraceWindowTest : public WindowFixture
{
    Q_OBJECT

private slots:
    void openedFromContextMenu();
    void noTraceWithoutAddress();
};

void TraceWindowTest::openedFromContextMenu()
{
    ZENTIRO_REQUIRE_NETNS();
    TargetRows::add(*window, RouteChain::target);
    QMenu *menu = ContextMenu::openAt(*window, 0, TargetTable::Address);
    QVERIFY(menu);
    QVERIFY(ContextMenu::choose(menu, QStringLiteral("traceRouteAction")));
    auto *trace = window->findChild<TraceWindow *>(QStringLiteral("traceWindow"));
    QVERIFY(trace);
    QVERIFY(QTest::qWaitForWindowExposed(trace));
    // From the first round on, and through closing.
    StallMeter stall;
    stall.start();
    QCOMPARE(trace->windowTitle(), QStringLiteral("路由跟踪 - 203.0.113.6"));
    auto *hops = trace->findChild<QTableWidget *>(QStringLiteral("traceHops"));
    QVERIFY(hops);
    QTRY_VERIFY_WITH_TIMEOUT(trace->session().rounds() >= roundsWatched, traceTimeoutMs);
    QCOMPARE(column(hops, TraceWindow::Address), RouteChain::path);
    QCOMPARE(column(hops, TraceWindow::Hop), (QStringList { "1", "2", "3", "4" }));
    for (const QString &loss : column(hops, TraceWindow::Loss))
        QCOMPARE(loss, QStringLiteral("0.0"));
    QCOMPARE(trace->findChild<QListWidget *>(QStringLiteral("tracePathChanges"))->count(), 0);
    if (qEnvironmentVariableIsSet("ZENTIRO_TRACE_PICTURE"))
        trace->grab().save(qEnvironmentVariable("ZENTIRO_TRACE_PICTURE"));
    trace->close();
    QTRY_VERIFY(!window->findChild<TraceWindow *>(QStringLiteral("traceWindow")));
    QVERIFY2(stall.longestMs() < stallLimitMs, qPrintable(QString::number(stall.longestMs())));
}

void TraceWindowTest::noTraceWithoutAddress()
{
    QMenu menu;
    TraceWindow::addMenuAction(&menu, QStringLiteral("not an address"), window.get());
    QAction *action = menu.findChild<QAction *>(QStringLiteral("traceRouteAction"));
    QVERIFY(action);
    QVERIFY(!action->isEnabled());
}

QTEST_MAIN(TraceWindowTest)
#include "tst_tracewindow.moc"
