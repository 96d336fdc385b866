// SPDX-License-Identifier: MIT
// 路由跟踪… from a target's context menu, over the routed chain of private
// namespaces: the window shows the hops in order and keeps the window's
// thread free; the preference to trace targets going down.
#include "alerts/preferencesdialog.h"
#include "core/monitoringcore.h"
#include "history/historywindow.h"
#include "probe/icmp/traceplatform.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"
#include "support/contextmenu.h"
#include "support/eventlogquery.h"
#include "support/mainwindowtestaccess.h"
#include "support/netns.h"
#include "support/preferencepages.h"
#include "support/routechain.h"
#include "support/stallmeter.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"
#include "trace/outagetracer.h"
#include "trace/outagetraceswitch.h"
#include "trace/tracesession.h"
#include "trace/tracewindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QtTest>

namespace {

constexpr int traceTimeoutMs = 60000;
// A round left to end on the window's thread would stand it still for a
// second; a paint or a table update takes far less than this.
constexpr int stallLimitMs = 500;
constexpr int roundsWatched = 3;

// Probing starts, but the results are the test's own.
void neverStarted(QThread *)
{
}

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
    void initTestCase();
    void cleanupTestCase();
    void openedFromContextMenu();
    void noTraceWithoutAddress();
    void outageTracedByPreference_data();
    void outageTracedByPreference();
    void outageBeforeTickingUntraced();
    // Last: the target's link stays down.
    void outageShowsItsLastHop();

private:
    // 目标断开时跟踪路由 set through 首选项 as a user does.
    void setTraceOutages(bool ticked);
    // A target probed (by results of the test's own), then down.
    void goesDown(const QString &target);
};

void TraceWindowTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(Settings::filePath());
}

void TraceWindowTest::cleanupTestCase()
{
    QFile::remove(Settings::filePath());
}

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

void TraceWindowTest::outageTracedByPreference_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::newRow("unticked") << false;
    QTest::newRow("ticked") << true;
}

// 目标断开时跟踪路由 on the 提醒 page, off until ticked: ticked, a target going
// down gets its path (the chain is whole, so the target answers last);
// unticked, no trace is even begun.
void TraceWindowTest::outageTracedByPreference()
{
    ZENTIRO_REQUIRE_NETNS();
    QFETCH(bool, ticked);
    MonitoringCore &core = *window->monitoringCore();
    setTraceOutages(ticked);
    if (QTest::currentTestFailed())
        return;
    TargetRows::add(*window, RouteChain::target);
    MainWindowTestAccess::setWorkerThreadStarter(*window, &neverStarted);
    TargetRows::clickStart(*window);
    goesDown(RouteChain::target);
    QCOMPARE(core.monitor().state(RouteChain::target), State::Down);
    if (!ticked) {
        // A trace would have begun as the state changed.
        QVERIFY(!window->outageTraces()->tracer());
        QVERIFY(core.findChildren<TraceSession *>().isEmpty());
        return;
    }
    QVERIFY(window->outageTraces()->tracer());
    QTRY_COMPARE_WITH_TIMEOUT(core.outagePaths().of(RouteChain::target).size(), 1, traceTimeoutMs);
    QCOMPARE(core.outagePaths().of(RouteChain::target).first().lastAddress, RouteChain::target);
    const QString note = QStringLiteral("203.0.113.6 断线时的路由跟踪：最后应答的是第 4 跳 203.0.113.6");
    QCOMPARE(EventLogQuery::noteCount(core.events(), note), 1);
}

// Ticked while a target is down already: that outage began untraced and
// stays so (a trace now would be of another time), also when another target
// goes down after the tick and is traced.
void TraceWindowTest::outageBeforeTickingUntraced()
{
    ZENTIRO_REQUIRE_NETNS();
    const QString router = RouteChain::path[2];
    MonitoringCore &core = *window->monitoringCore();
    setTraceOutages(false);
    if (QTest::currentTestFailed())
        return;
    TargetRows::add(*window, RouteChain::target);
    TargetRows::add(*window, router);
    MainWindowTestAccess::setWorkerThreadStarter(*window, &neverStarted);
    TargetRows::clickStart(*window);
    goesDown(RouteChain::target);
    QCOMPARE(core.monitor().state(RouteChain::target), State::Down);
    setTraceOutages(true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(window->outageTraces()->tracer());
    QVERIFY(core.findChildren<TraceSession *>().isEmpty());

    goesDown(router);
    QCOMPARE(core.monitor().state(router), State::Down);
    // Traces begin as the state changes: the router's alone.
    QCOMPARE(core.findChildren<TraceSession *>().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(core.outagePaths().of(router).size(), 1, traceTimeoutMs);
    QVERIFY(core.outagePaths().of(RouteChain::target).isEmpty());
}

// The target's own link goes down: its history window lists the outage with
// the last hop that answered, r3.
void TraceWindowTest::outageShowsItsLastHop()
{
    ZENTIRO_REQUIRE_NETNS();
    MonitoringCore &core = *window->monitoringCore();
    OutageTracer tracer(core, icmp::TracePlatform::system());
    TargetRows::add(*window, RouteChain::target);
    MainWindowTestAccess::setWorkerThreadStarter(*window, &neverStarted);
    TargetRows::clickStart(*window);
    MainWindowTestAccess::pingResult(*window, RouteChain::target, 1);
    QMenu *menu = ContextMenu::openAt(*window, 0, TargetTable::Address);
    QVERIFY(menu);
    QVERIFY(ContextMenu::choose(menu, QStringLiteral("historyAction")));
    auto *shown = window->findChild<HistoryWindow *>(QStringLiteral("historyWindow"));
    QVERIFY(shown);
    auto *outages = shown->findChild<QTableWidget *>(QStringLiteral("outageTable"));
    QVERIFY(outages);

    QVERIFY(RouteChain::run(QStringLiteral("target"), { QStringLiteral("ip"), QStringLiteral("link"),
                                                        QStringLiteral("set"), QStringLiteral("tr"),
                                                        QStringLiteral("down") }));
    for (int i = 0; i < core.monitor().rules().downAfter; ++i)
        MainWindowTestAccess::pingResult(*window, RouteChain::target, -1);
    QCOMPARE(core.monitor().state(RouteChain::target), State::Down);
    QTRY_COMPARE_WITH_TIMEOUT(tracer.paths(RouteChain::target).size(), 1, traceTimeoutMs);
    const OutageTracer::KeptPath path = tracer.paths(RouteChain::target).first();
    QCOMPARE(path.lastAddress, RouteChain::path[2]);

    // The window catches up on its next refresh.
    QTRY_COMPARE(outages->columnCount(), 5);
    QCOMPARE(outages->horizontalHeaderItem(4)->text(), QStringLiteral("最后应答"));
    QCOMPARE(outages->rowCount(), 1);
    QCOMPARE(outages->item(0, 1)->text(), QStringLiteral("仍在中断"));
    QCOMPARE(outages->item(0, 4)->text(), QStringLiteral("第 %1 跳 203.0.113.2").arg(path.lastHop));
}

void TraceWindowTest::setTraceOutages(bool ticked)
{
    PreferencesDialog *dialog = PreferencePages::open(*window);
    QVERIFY(dialog);
    QVERIFY(PreferencePages::show(*dialog, QStringLiteral("提醒")));
    auto *check = dialog->findChild<QCheckBox *>(QStringLiteral("traceOutagesCheck"));
    QVERIFY(check);
    QCOMPARE(check->text(), QStringLiteral("目标断开时跟踪路由"));
    // On its box and caption: the row is wider than they are.
    if (check->isChecked() != ticked)
        QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier,
                          QPoint(check->sizeHint().width() / 2, check->height() / 2));
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCOMPARE(Settings().value(SettingKeys::traceOutages), ticked);
}

void TraceWindowTest::goesDown(const QString &target)
{
    MainWindowTestAccess::pingResult(*window, target, 1);
    for (int i = 0; i < window->monitoringCore()->monitor().rules().downAfter; ++i)
        MainWindowTestAccess::pingResult(*window, target, -1);
}

QTEST_MAIN(TraceWindowTest)
#include "tst_tracewindow.moc"
