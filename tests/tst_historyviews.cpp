// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "history/heatmapview.h"
#include "history/heatmapwindow.h"
#include "history/historyviews.h"
#include "history/historywindow.h"
#include "history/latencychart.h"
#include "support/contextmenu.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QToolTip>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {
// Drives the main window as a user would, with clicks, context menus and help events, and checks
// the history windows, the heat map and the latency tooltips that show each target's samples.
// Every test gets a fresh window from init(), whose monitoring core reads its time from clockMs.
// result() feeds in one ping result and moves that clock on by a second, so the times and lengths
// expected in the tests follow from the number of results. Open windows show new data after a
// refresh, which the tests mostly trigger by hand.
constexpr qint64 march2024 = 1709265600000; // 2024-03-01T04:00:00Z, 12:00:00 here
const QString first = QStringLiteral("10.0.0.1");
const QString second = QStringLiteral("10.0.0.2");
const QString third = QStringLiteral("10.0.0.3");
} // namespace

// The fixture supplies the window and opens and closes it. Qt Test runs the private slots in the
// order declared, with init() and cleanup() around each test and each data row, so no test may
// rely on rows or windows left by another.
class TestHistoryViews : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tooltipAfterKnownResults();
    void tooltipOnlyOnTheLatencyCell();
    void modeSwitchAddsNoSamples();
    void contextMenuOpensTheClickedRowsHistory_data();
    void contextMenuOpensTheClickedRowsHistory();
    void contextMenuFromTheKeyboard();
    void noRowActionsBelowTheRows();
    void severalHistoryWindowsAtOnce();
    void copyAddress();
    void deletingTheRowMarksTheWindow();
    void deleteAllMarksTheWindowAndReopeningIsLive();
    void movingRowsKeepsTheWindowLive();
    void editingTheAddressMarksTheWindow();
    void historyFollowsTheSampleBuffers();
    void historyShowsTheOutages();
    void tracedOutagesShowTheirLastHop();
    void outageRulesReachTheWindows();
    void exportWritesTheSamples();
    void exportThroughTheFileDialog();
    void heatMapFollowsTheTable();
    void heatMapHoverDescribesTheCell();
    void debugLinesUnchangedWithWindowsOpen();
    void windowsCloseWithTheMainWindow();

private:
    void makeWindow();
    void result(const QString &ip, int latency);
    QWidget *viewport() const;
    QPoint cellCentre(int row, int column) const;
    QString tooltipAt(int row, int column);
    QMenu *openMenuAt(int row, int column);
    void choose(QMenu *menu, const QString &action);
    HistoryWindow *openHistoryByMenu(int row);
    QString shownSent(HistoryWindow *shown) const;
    QStringList outageRows(HistoryWindow *shown) const;
    QStringList scenarioLines(bool openWindows);

    // Taken from the current window by makeWindow() and not owned here. It must be fetched again
    // whenever the window is replaced.
    HistoryViews *history = nullptr;
    // The time the core sees, in milliseconds since the epoch. Only the tests move it, so real
    // delays do not alter the times recorded.
    qint64 clockMs = march2024;
};

void TestHistoryViews::initTestCase()
{
    // A fixed zone without daylight saving, so that times read back are known.
    qputenv("TZ", "CST-8");
    // The application object exists before this runs, so a zone may have been read already; this
    // makes the C library take up the new one.
    tzset();
}

void TestHistoryViews::init()
{
    makeWindow();
}

// The pointer is cleared before the window goes, so it does not dangle between tests. The tooltip
// is shared by the whole application and would otherwise stay for the next test.
void TestHistoryViews::cleanup()
{
    history = nullptr;
    closeWindow();
    QToolTip::hideText();
}

// Also called by scenarioLines() in the middle of a test, so it resets the clock as well: each
// window starts at 12:00:00. A failed QVERIFY here, as in any helper, returns from the helper
// alone and does not stop the calling test.
void TestHistoryViews::makeWindow()
{
    clockMs = march2024;
    openWindow();
    history = MainWindowTestAccess::history(*window);
    QVERIFY(history);
    // The lambda reads the member at each call instead of copying its value, so later changes to
    // clockMs reach the core.
    window->monitoringCore()->setClock([this] { return clockMs; });
}

// The result is stamped before the clock moves on: the first lands at 12:00:00, the second at
// 12:00:01, and after n results the clock stands n seconds past the start. A negative latency is a
// loss.
void TestHistoryViews::result(const QString &ip, int latency)
{
    MainWindowTestAccess::pingResult(*window, ip, latency);
    clockMs += 1000;
}

QWidget *TestHistoryViews::viewport() const
{
    return TargetRows::table(*window)->viewport();
}

// In viewport coordinates, so events built from it must go to the viewport and not to the table.
QPoint TestHistoryViews::cellCentre(int row, int column) const
{
    QTableWidget *table = TargetRows::table(*window);
    return table->visualRect(table->model()->index(row, column)).center();
}

// Sends the help event directly, which avoids waiting for a hover delay. An empty string means
// that no tooltip is visible; one still showing from an earlier call would be returned as if it
// belonged to this cell.
QString TestHistoryViews::tooltipAt(int row, int column)
{
    const QPoint position = cellCentre(row, column);
    QHelpEvent event(QEvent::ToolTip, position, viewport()->mapToGlobal(position));
    QApplication::sendEvent(viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QMenu *TestHistoryViews::openMenuAt(int row, int column)
{
    return ContextMenu::openAt(*window, row, column);
}

// Clicks the action where the menu draws it instead of triggering it, so an action that is hidden
// or disabled does not pass. Settling afterwards lets the work queued by the click finish before
// the caller looks at the result.
void TestHistoryViews::choose(QMenu *menu, const QString &action)
{
    auto *chosen = menu->findChild<QAction *>(action);
    QVERIFY2(chosen, qPrintable(action));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    TargetRows::settle();
}

// Returns whichever window is active after the choice, so it serves both for a window just created
// and for one brought back to the front. The result is null if no menu opened or if the active
// window is of another type, so callers check it.
HistoryWindow *TestHistoryViews::openHistoryByMenu(int row)
{
    QMenu *menu = openMenuAt(row, TargetTable::Address);
    if (!menu)
        return nullptr;
    choose(menu, QStringLiteral("historyAction"));
    return qobject_cast<HistoryWindow *>(QApplication::activeWindow());
}

// Reads the label and not the history behind it, so it shows what the last refresh painted. A
// missing cell gives a text that no count equals, and the comparison then fails with a readable
// message.
QString TestHistoryViews::shownSent(HistoryWindow *shown) const
{
    // Sent since the first sample, as the window shows it.
    auto *cell = shown->findChild<QLabel *>(QStringLiteral("statistics_2_0"));
    return cell ? cell->text() : QStringLiteral("<no cell>");
}

QStringList TestHistoryViews::outageRows(HistoryWindow *shown) const
{
    // "start|end|length|lost" a line, as shown; "无中断" for none.
    auto *table = shown->findChild<QTableWidget *>(QStringLiteral("outageTable"));
    auto *none = shown->findChild<QLabel *>(QStringLiteral("noOutagesLabel"));
    if (!table || !none)
        return {QStringLiteral("<no outage table>")};
    // Exactly one of the two may be seen. Both count as not visible while their window is hidden,
    // so the window must be on screen when this is called.
    if (none->isVisible() == table->isVisible())
        return {QStringLiteral("<table and label both shown or hidden>")};
    if (none->isVisible())
        return {none->text()};
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        // The width comes from the table itself: a row has four fields, and a fifth once a traced
        // path is known for the target. The expected strings therefore check the number of columns
        // too.
        for (int column = 0; column < table->columnCount(); ++column)
            cells.append(table->item(row, column) ? table->item(row, column)->text() : QString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

// Three results for the first row only: the average leaves out the loss, (10 + 13) / 2 = 11.5, and
// the second row must still report no samples.
void TestHistoryViews::tooltipAfterKnownResults()
{
    TargetRows::add(*window, first);
    TargetRows::add(*window, second);
    for (const int latency : {10, -1, 13})
        result(first, latency);

    QCOMPARE(tooltipAt(0, TargetTable::Latency),
             QStringLiteral("最近60次：丢失 1/3（33.3%），最小/平均/最大 10/11.5/13 ms，抖动 3.0 ms\n"
                            "自开始：丢失 1/3（33.3%），最小/平均/最大 10/11.5/13 ms，抖动 3.0 ms"));
    QCOMPARE(tooltipAt(1, TargetTable::Latency), QStringLiteral("暂无样本"));
    // The cells keep their designed text.
    QCOMPARE(TargetRows::rows(*window), (QStringList{first + "|13 ms", second + "|N/A"}));
}

void TestHistoryViews::tooltipOnlyOnTheLatencyCell()
{
    TargetRows::add(*window, first);
    result(first, 5);
    // A tooltip hidden by the previous cleanup() may take a moment to vanish, and tooltipAt()
    // would take it for a new one.
    QTRY_VERIFY(!QToolTip::isVisible());
    // Asked before the latency cell, while no tooltip is up; in the other order a leftover text
    // could be returned here.
    QCOMPARE(tooltipAt(0, TargetTable::Address), QString());
    QVERIFY(!tooltipAt(0, TargetTable::Latency).isEmpty());
}

void TestHistoryViews::modeSwitchAddsNoSamples()
{
    TargetRows::add(*window, first);
    result(first, 4);
    result(first, -1);
    QTest::mouseClick(window->findChild<QRadioButton *>(QStringLiteral("radioButton5Time")),
                      Qt::LeftButton);
    // After the switch the buffer holds three entries although only two results came in. The
    // history must go on counting the two real results, or the loss rate would change with the
    // mode.
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window).value(first), (QList<int>{-1, -1, -1}));
    QCOMPARE(history->histories().find(first)->sinceStart().sent(), qint64(2));
    QVERIFY(tooltipAt(0, TargetTable::Latency).contains(QStringLiteral("丢失 1/2")));
}

// A button row of -1 means that nothing is clicked before the menu opens. The other rows first
// reorder the table, to show that the menu goes by the address now in the clicked row and not by
// the order of adding.
void TestHistoryViews::contextMenuOpensTheClickedRowsHistory_data()
{
    QTest::addColumn<int>("buttonRow");
    QTest::addColumn<int>("buttonColumn");
    QTest::addColumn<int>("clickedRow");
    QTest::addColumn<int>("clickedColumn");
    QTest::addColumn<QString>("address");

    using namespace TargetTable;
    // The casts are needed because the columns are declared as int, and Qt Test rejects a value of
    // another type, such as an enumerator.
    QTest::newRow("as added") << -1 << -1 << 1 << int(Address) << second;
    QTest::newRow("on the latency cell") << -1 << -1 << 2 << int(Latency) << third;
    QTest::newRow("on a row button") << -1 << -1 << 1 << int(Delete) << second;
    // Moving row 0 down gives second, first, third, so row 1 now holds the first address.
    QTest::newRow("after moving down") << 0 << int(MoveDown) << 1 << int(Address) << first;
    QTest::newRow("after moving up") << 2 << int(MoveUp) << 1 << int(Latency) << third;
    // Pinning row 2 gives third, first, second; this row looks at the top and the next one at the
    // row beneath it.
    QTest::newRow("after pinning") << 2 << int(PinToTop) << 0 << int(Address) << third;
    QTest::newRow("below the pinned row") << 2 << int(PinToTop) << 1 << int(PinToTop) << first;
}

void TestHistoryViews::contextMenuOpensTheClickedRowsHistory()
{
    QFETCH(int, buttonRow);
    QFETCH(int, buttonColumn);
    QFETCH(int, clickedRow);
    QFETCH(int, clickedColumn);
    QFETCH(QString, address);

    for (const QString &target : {first, second, third})
        TargetRows::add(*window, target);
    if (buttonRow >= 0) {
        TargetRows::click(*window, buttonRow, buttonColumn);
        TargetRows::settle();
    }
    QMenu *menu = openMenuAt(clickedRow, clickedColumn);
    QVERIFY(menu);
    QCOMPARE(menu->findChild<QAction *>(QStringLiteral("historyAction"))->text(),
             address + QStringLiteral(" 的历史记录…"));
    choose(menu, QStringLiteral("historyAction"));

    const QList<HistoryWindow *> open = window->findChildren<HistoryWindow *>();
    // Counting the children shows that a single choice opens one window and not several.
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first()->address(), address);
    QVERIFY(open.first()->isVisible());
    QCOMPARE(open.first()->windowTitle(), QStringLiteral("历史记录 - ") + address);
    // A modal window would block the main window and the other histories.
    QVERIFY(!open.first()->isModal());
}

void TestHistoryViews::contextMenuFromTheKeyboard()
{
    for (const QString &target : {first, second, third})
        TargetRows::add(*window, target);
    QTableWidget *table = TargetRows::table(*window);
    // A menu asked for from the keyboard has no useful mouse position, so the row has to come from
    // the current cell. The event goes to the table here, not to the viewport.
    table->setCurrentCell(2, 0);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), table->mapToGlobal(QPoint()));
    QApplication::sendEvent(table, &event);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    choose(menu, QStringLiteral("historyAction"));
    QVERIFY(history->historyWindow(third));
}

void TestHistoryViews::noRowActionsBelowTheRows()
{
    TargetRows::add(*window, first);
    // Five pixels above the lower edge of the viewport, which lies beneath the only row.
    const QPoint below(10, viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, viewport()->mapToGlobal(below));
    QApplication::sendEvent(viewport(), &event);
    // The list actions are offered there; nothing about a row is.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    for (const QAction *action : menu->actions()) {
        QVERIFY(action->objectName() != QLatin1String("historyAction"));
        QVERIFY(action->objectName() != QLatin1String("copyAddressAction"));
    }
    // An open popup takes the mouse and would still be the active popup when the next test looks
    // for its own.
    menu->close();
}

// One window for each address: asking again for the first must bring back the same window, and
// each window must count only its own results.
void TestHistoryViews::severalHistoryWindowsAtOnce()
{
    TargetRows::add(*window, first);
    TargetRows::add(*window, second);
    result(first, 3);
    HistoryWindow *one = openHistoryByMenu(0);
    HistoryWindow *two = openHistoryByMenu(1);
    QVERIFY(one && two && one != two);
    QCOMPARE(openHistoryByMenu(0), one);
    QVERIFY(one->isVisible() && two->isVisible());
    QCOMPARE(window->findChildren<HistoryWindow *>().size(), 2);

    result(first, 4);
    result(second, 5);
    // Brings the open windows up to date now instead of waiting for their own timed refresh. The
    // first address then has 1 + 1 = 2 results and the second has 1.
    history->refresh();
    QCOMPARE(shownSent(one), QStringLiteral("2"));
    QCOMPARE(shownSent(two), QStringLiteral("1"));
    // Grabbing makes the window paint itself, so the drawing code runs as well.
    QVERIFY(!one->grab().isNull());
}

void TestHistoryViews::copyAddress()
{
    TargetRows::add(*window, first);
    TargetRows::add(*window, second);
    // Cleared first, so text left from earlier cannot make the comparison pass.
    QGuiApplication::clipboard()->clear();
    QMenu *menu = openMenuAt(1, TargetTable::Latency);
    QVERIFY(menu);
    choose(menu, QStringLiteral("copyAddressAction"));
    QCOMPARE(QGuiApplication::clipboard()->text(), second);
}

void TestHistoryViews::deletingTheRowMarksTheWindow()
{
    TargetRows::add(*window, first);
    TargetRows::add(*window, second);
    result(first, 3);
    result(first, 4);
    HistoryWindow *deleted = openHistoryByMenu(0);
    HistoryWindow *kept = openHistoryByMenu(1);
    QVERIFY(deleted && kept);
    auto *notice = deleted->findChild<QLabel *>(QStringLiteral("deletedLabel"));
    // Checked before the deletion too, so that the notice is known to appear because of it.
    QVERIFY(notice && !notice->isVisible());

    // The window outlives its row: it stays open with the figures it had, gains a notice and a new
    // title, and takes no more updates. The window of the other row must not be touched.
    TargetRows::click(*window, 0, TargetTable::Delete);
    TargetRows::settle();

    QVERIFY(deleted->isDeleted());
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("该目标所在的行已删除，此窗口不再更新。"));
    QCOMPARE(deleted->windowTitle(), QStringLiteral("历史记录 - 10.0.0.1（已删除）"));
    QVERIFY(!kept->isDeleted());
    QVERIFY(!kept->findChild<QLabel *>(QStringLiteral("deletedLabel"))->isVisible());

    // A result still queued for the deleted row changes nothing shown.
    result(first, 9);
    history->refresh();
    QCOMPARE(shownSent(deleted), QStringLiteral("2"));
    QVERIFY(deleted->isVisible());
}

void TestHistoryViews::deleteAllMarksTheWindowAndReopeningIsLive()
{
    TargetRows::add(*window, first);
    result(first, 3);
    HistoryWindow *before = openHistoryByMenu(0);
    QVERIFY(before);

    QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton, Qt::LeftButton);
    TargetRows::settle();
    QVERIFY(before->isDeleted());

    // Arrives while no row carries the address, between deleting all and adding it again, and is
    // still counted.
    result(first, 4);
    TargetRows::add(*window, first);
    TargetRows::settle();
    HistoryWindow *after = openHistoryByMenu(0);
    // The old window is still open, so the two pointers can be compared, and reopening must not
    // revive the one marked as deleted.
    QVERIFY(after && after != before);
    QVERIFY(!after->isDeleted());
    // The history went on through delete-all, as the sample buffer does.
    QCOMPARE(shownSent(after), QStringLiteral("2"));
    QCOMPARE(shownSent(before), QStringLiteral("1"));
}

// The order goes from first, second, third to third, first, second by pinning, then to first,
// third, second by moving down, and adding the third address again lifts it back to the top. None
// of these steps may count as deleting the row, even if it is rebuilt on the way.
void TestHistoryViews::movingRowsKeepsTheWindowLive()
{
    for (const QString &target : {first, second, third})
        TargetRows::add(*window, target);
    HistoryWindow *shown = openHistoryByMenu(2);
    QVERIFY(shown);
    TargetRows::click(*window, 2, TargetTable::PinToTop); // pin
    TargetRows::settle();
    TargetRows::click(*window, 0, TargetTable::MoveDown); // down
    TargetRows::settle();
    TargetRows::add(*window, third);  // promoted to the top again
    TargetRows::settle();
    QCOMPARE(TargetRows::column(*window, 0).first(), third);
    QVERIFY(!shown->isDeleted());
    result(third, 7);
    history->refresh();
    QCOMPARE(shownSent(shown), QStringLiteral("1"));
}

void TestHistoryViews::editingTheAddressMarksTheWindow()
{
    TargetRows::add(*window, first);
    result(first, 3);
    HistoryWindow *shown = openHistoryByMenu(0);
    QVERIFY(shown);
    // The window belongs to the address and not to the row, so once the row carries another
    // address it is marked just as after a deletion and keeps its count of 1.
    TargetRows::editAddress(*window, 0, QStringLiteral("10.0.0.9"));
    history->refresh();
    QVERIFY(shown->isDeleted());
    QCOMPARE(shownSent(shown), QStringLiteral("1"));
}

// A history has to live exactly as long as the sample buffer of its address. Both survive deleting
// all rows, and both go when a single row is deleted and no row carries the address any more.
void TestHistoryViews::historyFollowsTheSampleBuffers()
{
    TargetRows::add(*window, first);
    TargetRows::add(*window, second);
    result(first, 1);
    result(second, 2);
    result(third, 3); // no row carries it
    QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton, Qt::LeftButton);
    TargetRows::add(*window, second);
    TargetRows::add(*window, first);
    result(first, 4);

    // Collects the addresses in ascending order, which is the order the keys are compared in
    // below.
    const auto histories = [this] {
        QStringList kept;
        for (const QString &address : {first, second, third}) {
            if (history->histories().find(address))
                kept.append(address);
        }
        return kept;
    };
    QCOMPARE(histories(), MainWindowTestAccess::latencyBuffers(*window).keys());
    // The results 1 and 4 lie on either side of deleting all, so a count of 2 shows that the
    // history was not restarted.
    QCOMPARE(history->histories().find(first)->sinceStart().sent(), qint64(2));

    TargetRows::click(*window, 0, TargetTable::Delete); // deletes second; third goes with it
    TargetRows::settle();
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window).keys(), QStringList{first});
    QCOMPARE(histories(), QStringList{first});
}

void TestHistoryViews::historyShowsTheOutages()
{
    TargetRows::add(*window, first);
    result(first, 5); // 12:00:00
    HistoryWindow *shown = openHistoryByMenu(0);
    QVERIFY(shown);
    QCOMPARE(outageRows(shown), QStringList{QStringLiteral("无中断")});
    auto *table = shown->findChild<QTableWidget *>(QStringLiteral("outageTable"));
    QCOMPARE(table->horizontalHeaderItem(0)->text() + table->horizontalHeaderItem(1)->text()
                 + table->horizontalHeaderItem(2)->text() + table->horizontalHeaderItem(3)->text(),
             QStringLiteral("开始结束时长丢失回复"));

    for (const int latency : {-1, -1, -1, 6, 5, -1, -1, -1, -1}) // 12:00:01 to 12:00:09
        result(first, latency);
    clockMs += 60000; // the results stop coming; it is still down
    history->refresh();
    // The newest outage comes first. Ten results bring the clock to 12:00:10 and the pause to
    // 12:01:10, which is 64 seconds after 12:00:06. The earlier outage ends with the first reply,
    // at 12:00:04, and so lasts 3 seconds.
    QCOMPARE(outageRows(shown), (QStringList{QStringLiteral("12:00:06|仍在中断|1 分 4 秒|4"),
                                             QStringLiteral("12:00:01|12:00:04|3 秒|3")}));

    auto *chart = shown->findChild<LatencyChart *>(QStringLiteral("latencyChart"));
    QCOMPARE(chart->outages().size(), 2);
    // The chart keeps its outages from oldest to newest, the reverse of the table, so the ongoing
    // one is last.
    QCOMPARE(chart->outages().last().startMs, march2024 + 6000);
    QVERIFY(chart->outages().last().ongoing());
    // The ongoing outage is shaded up to now, where no sample is drawn; the
    // plot's far left, before the first sample, is not.
    const QImage image = chart->grab().toImage();
    // Looks at one pixel at half height, a given fraction of the width across. White and grey have
    // equal red and green, so a clear surplus of red means shading without tying the test to an
    // exact colour.
    const auto reddish = [&image](double across) {
        const QColor pixel = image.pixelColor(int(image.width() * across), image.height() / 2);
        return pixel.red() - pixel.green() > 20;
    };
    QVERIFY(reddish(0.95));
    QVERIFY(!reddish(0.15));
}

// Each traced path goes with the outage it was taken in; one taken while up
// belongs to none.
void TestHistoryViews::tracedOutagesShowTheirLastHop()
{
    TargetRows::add(*window, first);
    result(first, 5); // 12:00:00
    HistoryWindow *shown = openHistoryByMenu(0);
    QVERIFY(shown);
    for (const int latency : {-1, -1, -1, 6, 5, -1, -1, -1, -1}) // 12:00:01 to 12:00:09
        result(first, latency);
    history->refresh();
    // No path has been kept yet, so the rows have four fields. The clock stands at 12:00:10, hence
    // 4 seconds for the ongoing outage.
    QCOMPARE(outageRows(shown), (QStringList{QStringLiteral("12:00:06|仍在中断|4 秒|4"),
                                             QStringLiteral("12:00:01|12:00:04|3 秒|3")}));

    OutagePaths &paths = window->monitoringCore()->outagePaths();
    // The first path, at 12:00:03, falls in the outage from 12:00:01 to 12:00:04. The second, at
    // 12:00:05, was taken between the outages and must not appear. The third, at 12:00:08, belongs
    // to the ongoing one, and its hop 0 is shown as no hop answering. The last is for another
    // address and must not reach this window.
    paths.keep(first, {march2024 + 3000, 2, QStringLiteral("192.0.2.2")});
    paths.keep(first, {march2024 + 5000, 4, QStringLiteral("192.0.2.9")});
    paths.keep(first, {march2024 + 8000, 0, QString()});
    paths.keep(second, {march2024 + 8000, 1, QStringLiteral("192.0.2.1")});
    history->refresh();
    QCOMPARE(outageRows(shown), (QStringList{QStringLiteral("12:00:06|仍在中断|4 秒|4|没有一跳应答"),
                                             QStringLiteral("12:00:01|12:00:04|3 秒|3|第 2 跳 192.0.2.2")}));
    auto *table = shown->findChild<QTableWidget *>(QStringLiteral("outageTable"));
    QCOMPARE(table->horizontalHeaderItem(4)->text(), QStringLiteral("最后应答"));
}

void TestHistoryViews::outageRulesReachTheWindows()
{
    TargetRows::add(*window, first);
    TargetRows::add(*window, second);
    // The losses alternate and each result takes a second: the first address loses at 0, 2, 4 and
    // 6 seconds, the second at 1, 3, 5 and 7. With the clock at 8 the outages last 8 and 7
    // seconds.
    for (int lost = 0; lost < 4; ++lost) {
        result(first, -1);
        result(second, -1);
    }
    HistoryWindow *one = openHistoryByMenu(0);
    QVERIFY(one);
    QCOMPARE(outageRows(one), QStringList{QStringLiteral("12:00:00|仍在中断|8 秒|4")});

    StateRules downAfterFive;
    // Four losses in a row no longer make an outage when five are needed.
    downAfterFive.downAfter = 5;
    // No refresh follows: new rules must redraw open windows at once, and must also hold for a
    // window opened later.
    history->setOutageRules(downAfterFive);
    QCOMPARE(outageRows(one), QStringList{QStringLiteral("无中断")});
    HistoryWindow *two = openHistoryByMenu(1);
    QVERIFY(two && two != one);
    QCOMPARE(outageRows(two), QStringList{QStringLiteral("无中断")});

    // Going back to the default rules brings the outage back, so it is worked out again from the
    // samples and was not lost with the stricter rule.
    history->setOutageRules(StateRules());
    QCOMPARE(outageRows(two), QStringList{QStringLiteral("12:00:01|仍在中断|7 秒|4")});
}

void TestHistoryViews::exportWritesTheSamples()
{
    TargetRows::add(*window, first);
    result(first, 12);
    // Adds to the second already passed, so the loss is stamped 12:00:01.250 and shows that
    // milliseconds are kept.
    clockMs += 250;
    result(first, -1);
    result(first, 0);
    HistoryWindow *shown = openHistoryByMenu(0);
    QVERIFY(shown);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("export.csv"));
    QVERIFY(shown->exportCsv(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("time,latency_ms\n"
                                        "2024-03-01T12:00:00.000+08:00,12\n"
                                        "2024-03-01T12:00:01.250+08:00,\n"
                                        "2024-03-01T12:00:02.250+08:00,0\n"));
    QVERIFY(shown->findChild<QLabel *>(QStringLiteral("exportLabel"))->text().startsWith(
        QStringLiteral("已导出 3 个样本到 ")));
    QCOMPARE(folder.path(), QDir(folder.path()).absolutePath());
    // Nothing but the export may be left in the folder, such as a temporary file used while
    // writing.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("export.csv")});
}

void TestHistoryViews::exportThroughTheFileDialog()
{
    TargetRows::add(*window, first);
    result(first, 8);
    HistoryWindow *shown = openHistoryByMenu(0);
    QVERIFY(shown);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("chosen.csv"));

    QTest::mouseClick(shown->findChild<QPushButton *>(QStringLiteral("exportCsvButton")), Qt::LeftButton);
    auto *dialog = shown->findChild<QFileDialog *>(QStringLiteral("exportCsvDialog"));
    QVERIFY(dialog);
    // The dialog may open without blocking and appear only after events have run, so its
    // visibility is waited for.
    QTRY_VERIFY(dialog->isVisible());
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(!QFile::exists(path)); // nothing is written before the choice
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base class still runs the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept();

    QTRY_VERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("time,latency_ms\n2024-03-01T12:00:00.000+08:00,8\n"));
}

void TestHistoryViews::heatMapFollowsTheTable()
{
    for (const QString &target : {first, second, third})
        TargetRows::add(*window, target);
    // Only the first address has a sample; the other two must be listed all the same.
    result(first, 3);
    QMenu *menu = openMenuAt(1, TargetTable::Address);
    QVERIFY(menu);
    choose(menu, QStringLiteral("heatMapAction"));
    HeatMapWindow *heatMap = history->heatMap();
    QVERIFY(heatMap && heatMap->isVisible());
    QCOMPARE(heatMap->view()->addresses(), (QStringList{first, second, third}));

    TargetRows::click(*window, 2, TargetTable::PinToTop); // pin third
    TargetRows::settle();
    // The heat map takes up the table's order at a refresh. Pinning gives third, first, second, so
    // row 2 is the second address when it is deleted next.
    history->refresh();
    QCOMPARE(heatMap->view()->addresses(), (QStringList{third, first, second}));
    TargetRows::click(*window, 2, TargetTable::Delete); // delete second
    TargetRows::settle();
    history->refresh();
    QCOMPARE(heatMap->view()->addresses(), (QStringList{third, first}));
    QVERIFY(!heatMap->grab().isNull());
}

void TestHistoryViews::heatMapHoverDescribesTheCell()
{
    TargetRows::add(*window, first);
    TargetRows::add(*window, second);
    result(first, 12);   // 12:00:00
    result(first, -1);   // 12:00:01
    clockMs += 10000;    // a pause of probing
    result(first, 5);    // 12:00:12
    HeatMapWindow *heatMap = history->openHeatMap();
    HeatMapView *view = heatMap->view();
    // Cells are addressed by whole seconds since the epoch, while the clock counts milliseconds.
    const qint64 start = march2024 / 1000;
    // Two results, the pause of 10 seconds and a third result bring the clock to 2 + 10 + 1 = 13
    // seconds past the start.
    QCOMPARE(view->newestSecond(), start + 13);

    QCOMPARE(view->describeAt(view->cellCentre(0, start)), QStringLiteral("10.0.0.1  12:00:00  12 ms"));
    QCOMPARE(view->describeAt(view->cellCentre(0, start + 1)), QStringLiteral("10.0.0.1  12:00:01  丢失"));
    // Second 6 lies in the pause. No sample must read differently from a loss, and the same holds
    // for the second address, which was never probed.
    QCOMPARE(view->describeAt(view->cellCentre(0, start + 6)), QStringLiteral("10.0.0.1  12:00:06  无样本"));
    QCOMPARE(view->describeAt(view->cellCentre(1, start)), QStringLiteral("10.0.0.2  12:00:00  无样本"));
    // A point outside the cells describes nothing.
    QCOMPARE(view->describeAt(QPoint(1, 1)), QString());

    const QPoint point = view->cellCentre(0, start + 12);
    QHelpEvent event(QEvent::ToolTip, point, view->mapToGlobal(point));
    QApplication::sendEvent(view, &event);
    QCOMPARE(QToolTip::text(), QStringLiteral("10.0.0.1  12:00:12  5 ms"));
    const QPoint hovered = view->cellCentre(0, start + 1);
    // A move without a pressed button, as when hovering. The label in the window must show the
    // same text that describeAt() gives for the cell.
    QMouseEvent move(QEvent::MouseMove, QPointF(hovered), QPointF(view->mapToGlobal(hovered)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QCOMPARE(heatMap->findChild<QLabel *>(QStringLiteral("hoverLabel"))->text(),
             QStringLiteral("10.0.0.1  12:00:01  丢失"));

    // A second later the cells have moved one to the left.
    clockMs += 1000;
    history->refresh();
    QCOMPARE(view->newestSecond(), start + 14);
    // The position is worked out again after the shift, so the same second must still lead to the
    // same sample.
    QCOMPARE(view->describeAt(view->cellCentre(0, start + 12)), QStringLiteral("10.0.0.1  12:00:12  5 ms"));
}

// Plays one fixed series of actions and returns the messages logged meanwhile. The two runs may
// differ only in the branch that opens the windows, as any other difference would show up in the
// comparison.
QStringList TestHistoryViews::scenarioLines(bool openWindows)
{
    makeWindow();
    // Starts after the window is made, so messages from its construction are not among the lines.
    MessageCapture capture;
    for (const QString &target : {first, second, third})
        TargetRows::add(*window, target);
    result(first, 3);
    result(second, -1);
    if (openWindows) {
        openHistoryByMenu(0);
        openHistoryByMenu(1);
        QMenu *menu = openMenuAt(2, TargetTable::Latency);
        if (menu)
            choose(menu, QStringLiteral("heatMapAction"));
        // Called only for its side effect of showing the tooltip; the text is not needed.
        tooltipAt(0, TargetTable::Latency);
    }
    QTest::mouseClick(window->findChild<QRadioButton *>(QStringLiteral("radioButton3Time")),
                      Qt::LeftButton);
    result(first, 5);
    result(third, 7);
    // Pinning gives third, first, second and moving down gives first, third, second, so the later
    // deletion of row 1 removes the third address.
    TargetRows::click(*window, 2, TargetTable::PinToTop);
    TargetRows::click(*window, 0, TargetTable::MoveDown);
    // Long enough for the windows' own refresh to run.
    QTest::qWait(1200);
    TargetRows::click(*window, 1, TargetTable::Delete);
    TargetRows::settle();
    result(first, 6);
    QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton, Qt::LeftButton);
    // Comes when no row is left, so a result without a row is part of the scenario too.
    result(second, 2);
    TargetRows::add(*window, second);
    history->refresh();
    TargetRows::click(*window, 0, TargetTable::Delete);
    TargetRows::settle();
    return capture.lines();
}

void TestHistoryViews::debugLinesUnchangedWithWindowsOpen()
{
    const QStringList without = scenarioLines(false);
    const QStringList with = scenarioLines(true);
    // Both windows outlive the deletion of their rows, so two remaining windows show that the
    // second run really opened them.
    QVERIFY(window->findChildren<HistoryWindow *>().size() == 2);
    // Two empty captures would also be equal, so a minimum number of lines is asked for.
    QVERIFY(without.size() > 10);
    QCOMPARE(with, without);
}

void TestHistoryViews::windowsCloseWithTheMainWindow()
{
    TargetRows::add(*window, first);
    // A QPointer becomes null when its object is destroyed, which lets the test ask about the
    // windows after they are gone.
    QPointer<HistoryWindow> shown = openHistoryByMenu(0);
    QPointer<HeatMapWindow> heatMap = history->openHeatMap();
    QVERIFY(shown && heatMap);
    // Otherwise an open history window would keep the application running after the main window is
    // closed.
    QVERIFY(!shown->testAttribute(Qt::WA_QuitOnClose));
    // Destroys the main window itself, not merely closing it; cleanup() then runs with no window
    // held.
    window.reset();
    QVERIFY(!shown);
    QVERIFY(!heatMap);
}

// Widgets, menus and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(TestHistoryViews)
#include "tst_historyviews.moc"
