// SPDX-License-Identifier: MIT
// Names of targets: kept by address, set through the row's menu, shown where
// the address appears outside the table.
#include "app/mainwindow.h"
#include "history/heatmapview.h"
#include "history/heatmapwindow.h"
#include "history/historyviews.h"
#include "history/historywindow.h"
#include "lists/targetlists.h"
#include "lists/targetnames.h"
#include "support/contextmenu.h"
#include "support/mainwindowtestaccess.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {
// Checks that a user's name for a target stays with its address as rows move, and that it reaches
// the tooltip, history window, heat map, CSV file name and address cell. Two tests work on a bare
// TargetNames store. The others drive a main window that init opens and cleanup closes, mostly by
// real clicks, and then read back the store, the table or another window. Table rows are addressed
// by their current index, so each test depends on the order its earlier clicks left behind.
const QString a = QStringLiteral("10.0.0.1");
const QString b = QStringLiteral("10.0.0.2");
const QString c = QStringLiteral("10.0.0.3");
} // namespace

class TestTargetNames : public WindowFixture
{
    Q_OBJECT

private slots:
    void labels_data();
    void labels();
    void keepOnlyListed();

    void init();
    void cleanup();
    void nameFollowsItsAddress();
    void nameShowsOutsideTheTable();
    void nameDialogKeepsListsReadable();
    void namePaintedAfterTheAddress();

private:
    void nameByMenu(int row, const QString &name);
    QString tooltipAt(int row);
    // Reaches through window, so it may be called only between init and cleanup. It returns the
    // live store, not a snapshot: a check made after a click sees what that click changed.
    TargetNames &names() { return window->targetLists()->names(); }

};

void TestTargetNames::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shortLabel");
    QTest::addColumn<QString>("fileNamePart");

    QTest::newRow("neither") << "" << "" << "10.0.0.1" << "10.0.0.1" << "10.0.0.1";
    QTest::newRow("the user's name") << "core switch" << "" << "10.0.0.1 core switch"
                                     << "10.0.0.1 core switch" << "10.0.0.1-core_switch";
    QTest::newRow("a host name") << "" << "sw1.lan" << "10.0.0.1 sw1.lan" << "10.0.0.1" << "10.0.0.1";
    // With both names the host name goes in full-width brackets after the user's name. When the
    // two are equal, as in the next row, it is left out rather than shown twice.
    QTest::newRow("both") << "核心交换机" << "sw1.lan" << "10.0.0.1 核心交换机（sw1.lan）"
                          << "10.0.0.1 核心交换机" << "10.0.0.1-核心交换机";
    QTest::newRow("both the same") << "sw1.lan" << "sw1.lan" << "10.0.0.1 sw1.lan"
                                   << "10.0.0.1 sw1.lan" << "10.0.0.1-sw1.lan";
    // The labels keep the name as typed, but in the file name each of / : * ? becomes an
    // underscore, so a/b:c*d? gives a_b_c_d_. A space is replaced too, as core_switch shows above.
    QTest::newRow("file name unsafe") << "a/b:c*d?" << "" << "10.0.0.1 a/b:c*d?"
                                      << "10.0.0.1 a/b:c*d?" << "10.0.0.1-a_b_c_d_";
}

void TestTargetNames::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, host);
    QFETCH(QString, label);
    QFETCH(QString, shortLabel);
    QFETCH(QString, fileNamePart);

    TargetNames targetNames;
    // Rows without a name pass an empty string here, so they also check that setting an empty name
    // is the same as having none.
    targetNames.setName(a, name);
    targetNames.setHostName(a, host);
    QCOMPARE(targetNames.label(a), label);
    QCOMPARE(targetNames.shortLabel(a), shortLabel);
    QCOMPARE(targetNames.fileNamePart(a), fileNamePart);
    // An address with no entry is labelled by itself, and the names just given to the other
    // address do not leak into it.
    QCOMPARE(targetNames.label(b), b);
}

void TestTargetNames::keepOnlyListed()
{
    TargetNames targetNames;
    targetNames.setName(a, QStringLiteral("one"));
    targetNames.setName(b, QStringLiteral("two"));
    targetNames.setHostName(b, QStringLiteral("two.lan"));
    targetNames.keepOnly({a});
    QCOMPARE(targetNames.name(a), QStringLiteral("one"));
    QCOMPARE(targetNames.name(b), QString());
    // Host names hold for the run.
    QCOMPARE(targetNames.hostName(b), QStringLiteral("two.lan"));
    targetNames.setName(a, QString());
    // The host name of the second address is still held at this point, so isEmpty looks at the
    // user's names alone.
    QVERIFY(targetNames.isEmpty());
}

void TestTargetNames::init()
{
    // QtTest runs init before each test function and again for each data row, so the store-only
    // tests open a window as well.
    openWindow();
}

void TestTargetNames::cleanup()
{
    closeWindow();
}

// Names the target in the given row the way a user does: context menu on the address cell, the
// naming action, text, accept. It has to return void, because QVERIFY leaves the function with a
// plain return.
void TestTargetNames::nameByMenu(int row, const QString &name)
{
    QMenu *menu = ContextMenu::openAt(*window, row, TargetTable::Address);
    QVERIFY(menu);
    QVERIFY(ContextMenu::choose(menu, QStringLiteral("setNameAction")));
    // The dialog is found by object name among the window's children. It must be open without
    // blocking, since choose has already returned while the dialog is still visible.
    auto *dialog = window->findChild<QInputDialog *>(QStringLiteral("nameDialog"));
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    dialog->setTextValue(name);
    dialog->accept();
    TargetRows::settle();
}

QString TestTargetNames::tooltipAt(int row)
{
    QTableWidget *table = TargetRows::table(*window);
    // visualRect is in viewport coordinates, which is also what the help event's first position
    // needs; the global one places the tooltip on screen. The event goes to the viewport because
    // item views handle tooltips there.
    const QPoint position = table->visualRect(table->model()->index(row, TargetTable::Latency)).center();
    QHelpEvent event(QEvent::ToolTip, position, table->viewport()->mapToGlobal(position));
    // sendEvent delivers at once, so the tooltip can be read on the next line without waiting. No
    // visible tooltip gives a null string, which fails any startsWith check on an address.
    QApplication::sendEvent(table->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void TestTargetNames::nameFollowsItsAddress()
{
    for (const QString &address : {a, b, c})
        TargetRows::add(*window, address);
    // Row 1 is the second address. The stored name is trimmed and its inner runs of spaces become
    // one: "  core   switch " is kept as "core switch".
    nameByMenu(1, QStringLiteral("  core   switch "));
    QCOMPARE(names().name(b), QStringLiteral("core switch"));
    nameByMenu(2, QString::fromUtf8("打印机"));

    TargetRows::click(*window, 1, TargetTable::MoveUp); // b a c
    TargetRows::settle();
    TargetRows::click(*window, 2, TargetTable::PinToTop); // c b a
    TargetRows::settle();
    TargetRows::add(*window, a); // promoted: a c b
    // Adding an address already listed moves its row to the top instead of making a second one.
    // After three reorderings the named targets sit in rows 2 and 1, so names tied to row numbers
    // would now be wrong.
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), (QStringList{a, c, b}));
    QCOMPARE(names().name(b), QStringLiteral("core switch"));
    QCOMPARE(names().name(c), QString::fromUtf8("打印机"));
    QVERIFY(tooltipAt(2).startsWith(b + QStringLiteral(" core switch\n")));

    // Delete-all keeps them, as it keeps the samples.
    QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton, Qt::LeftButton);
    // Rows are appended, so the second address is now row 0 and the first is row 1. The third is
    // not added again, which leaves its name in the store without a row.
    TargetRows::add(*window, b);
    TargetRows::add(*window, a);
    QCOMPARE(names().name(b), QStringLiteral("core switch"));
    QVERIFY(tooltipAt(0).startsWith(b + QStringLiteral(" core switch\n")));

    // A deleted row takes its name, and those of rows no longer listed.
    TargetRows::click(*window, 0, TargetTable::Delete);
    TargetRows::settle();
    QCOMPARE(names().name(b), QString());
    QCOMPARE(names().name(c), QString());
    TargetRows::add(*window, b);
    // With neither name nor samples the tooltip is this text alone. Adding the address again
    // therefore did not bring its old name back.
    QCOMPARE(tooltipAt(1), QStringLiteral("暂无样本"));

    // An empty name clears it.
    nameByMenu(1, QStringLiteral("again"));
    QCOMPARE(names().name(b), QStringLiteral("again"));
    nameByMenu(1, QString());
    QCOMPARE(names().name(b), QString());
}

void TestTargetNames::nameShowsOutsideTheTable()
{
    TargetRows::add(*window, a);
    TargetRows::add(*window, b);
    MainWindowTestAccess::pingResult(*window, a, 7);
    HistoryViews *history = MainWindowTestAccess::history(*window);
    // Both windows are opened before the name is set, so the checks below show that open windows
    // follow a change, not merely that new ones read the name.
    HistoryWindow *shown = history->openHistory(a);
    HeatMapWindow *heatMap = history->openHeatMap();
    QCOMPARE(shown->windowTitle(), QStringLiteral("历史记录 - ") + a);

    nameByMenu(0, QStringLiteral("nas"));
    // The table's cell stays the bare address.
    QCOMPARE(TargetRows::rows(*window), (QStringList{a + "|7 ms", b + "|N/A"}));
    QVERIFY(tooltipAt(0).startsWith(a + QStringLiteral(" nas\n最近60次：")));
    QCOMPARE(tooltipAt(1), QStringLiteral("暂无样本"));
    QCOMPARE(shown->windowTitle(), QStringLiteral("历史记录 - 10.0.0.1 nas"));
    QCOMPARE(shown->findChild<QLabel *>(QStringLiteral("targetLabel"))->text(),
             QStringLiteral("目标 10.0.0.1 nas"));
    HeatMapView *view = heatMap->view();
    QCOMPARE(view->addresses(), (QStringList{a, b}));
    // The description is address, name if there is one, then two spaces. The unnamed second row,
    // checked next, has the two spaces right after its address, so the name went to the right row
    // only.
    QVERIFY(view->describeAt(view->cellCentre(0, view->newestSecond())).startsWith(a + " nas  "));
    QVERIFY(view->describeAt(view->cellCentre(1, view->newestSecond())).startsWith(b + "  "));

    // The CSV file suggested carries the name.
    QTest::mouseClick(shown->findChild<QPushButton *>(QStringLiteral("exportCsvButton")), Qt::LeftButton);
    auto *dialog = shown->findChild<QFileDialog *>(QStringLiteral("exportCsvDialog"));
    QVERIFY(dialog);
    // Only the last part of the path is compared, since the folder varies. The check stops at the
    // dash after the name because more text follows it.
    QVERIFY(dialog->selectedFiles().value(0).section(QLatin1Char('/'), -1)
                .startsWith(QStringLiteral("zentiro-10.0.0.1-nas-")));
    dialog->reject();

    // Deleted, the window keeps the name it had.
    TargetRows::click(*window, 0, TargetTable::Delete);
    TargetRows::settle();
    QCOMPARE(shown->windowTitle(), QStringLiteral("历史记录 - 10.0.0.1 nas（已删除）"));
}

void TestTargetNames::nameDialogKeepsListsReadable()
{
    TargetRows::add(*window, a);
    QMenu *menu = ContextMenu::openAt(*window, 0, TargetTable::Address);
    QVERIFY(menu);
    QVERIFY(ContextMenu::choose(menu, QStringLiteral("setNameAction")));
    auto *dialog = window->findChild<QInputDialog *>(QStringLiteral("nameDialog"));
    QVERIFY(dialog);
    auto *edit = dialog->findChild<QLineEdit *>();
    QVERIFY(edit);
    // The text is typed key by key into the dialog's own line edit, which nameByMenu does not do.
    // Ten characters go in and nine stay: the # is gone before the dialog is accepted.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("printer #2"));
    QCOMPARE(edit->text(), QStringLiteral("printer 2"));
    dialog->accept();
    TargetRows::settle();
    QCOMPARE(names().name(a), QStringLiteral("printer 2"));
}

#ifdef Q_OS_WIN
namespace {
// One colour throughout: nothing was painted on the cell's background.
bool isPlain(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}
} // namespace
#endif

void TestTargetNames::namePaintedAfterTheAddress()
{
    TargetRows::add(*window, a);
    TargetRows::add(*window, b);
    QTableWidget *table = TargetRows::table(*window);
    // Takes a picture of one address cell as painted now. The rectangle is worked out on each
    // call, so it follows later changes of the column width.
    const auto cell = [table](int row) {
        const QRect rect = table->visualRect(table->model()->index(row, TargetTable::Address));
        return table->viewport()->grab(rect).toImage();
    };
    // Room for a name beside the address whatever the platform's font: the
    // painting must not depend on how wide the designed column happens to be.
    const QFontMetrics metrics = table->fontMetrics();
    const int addressWidth = metrics.horizontalAdvance(a);
    // The name used below has 11 characters, so the width of 12 capital W beside the address
    // leaves room for it and for some margin.
    table->setColumnWidth(TargetTable::Address, addressWidth + metrics.horizontalAdvance(QStringLiteral("W")) * 12);
    TargetRows::settle();
    const QImage bare = cell(0);
#ifdef Q_OS_WIN
    // The offscreen platform under Wine finds no fonts ("Qt no longer ships
    // fonts"): it paints no text at all, neither address nor name.
    if (isPlain(bare))
        QSKIP("this platform paints no text: the offscreen platform under Wine has no fonts");
#endif
    QCOMPARE(cell(1).size(), bare.size());
    // Latin letters: the Wine prefix of the Windows tests has no Chinese font.
    window->targetLists()->names().setName(a, QStringLiteral("core switch"));
    // The table repaints when names change.
    emit window->targetLists()->namesChanged();
    TargetRows::settle();
    const QImage named = cell(0);
    QVERIFY(named != bare);
    // The address is painted as before; the name only to its right.
    QCOMPARE(named.copy(0, 0, addressWidth, named.height()), bare.copy(0, 0, addressWidth, bare.height()));
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), (QStringList{a, b}));

    // Without room for a name beside the address, none is painted.
    table->setColumnWidth(TargetTable::Address, addressWidth + metrics.horizontalAdvance(QStringLiteral("W")));
    TargetRows::settle();
    // The width has changed, so the earlier pictures no longer compare: a fresh one without a name
    // is taken first, then one with it. Names are set straight in the store here, so the test
    // emits the signal itself.
    window->targetLists()->names().setName(a, QString());
    emit window->targetLists()->namesChanged();
    TargetRows::settle();
    const QImage narrowBare = cell(0);
    window->targetLists()->names().setName(a, QStringLiteral("core switch"));
    emit window->targetLists()->namesChanged();
    TargetRows::settle();
    QCOMPARE(cell(0), narrowBare);
}

QTEST_MAIN(TestTargetNames)
#include "tst_targetnames.moc"
