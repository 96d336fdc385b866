// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"
#include "lists/targetlists.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QApplication>
#include <QScreen>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

using namespace TargetTable;

namespace {
// Pixels cut from each side of a button before its picture is compared, so the compared area is 6
// narrower and 6 lower than the button.
constexpr int cornerMargin = 3;
}

// Drives the fixture's window with simulated clicks and compares the whole table, as
// "address|latency" text, with what each click should leave. Most tests fill the table, click a
// button in a given cell, let pending work settle and read the rows back; they count on the table
// being empty at the start. Replaced buttons live on until the settling, so a test that holds one
// across a click keeps it in a QPointer.
class TestTargetTable : public WindowFixture
{
    Q_OBJECT

private slots:
    void rowLayout();
    void rowButton_data();
    void rowButton();
    void upThenDownRestores();
    void buttonsFollowTheirRow();
    void clickOnNoCell();
    void clickLeavesFocusAndCurrentCell_data();
    void clickLeavesFocusAndCurrentCell();
    void deleteAll_data();
    void deleteAll();
    void longListButtons();

private:
    // Adds the addresses in order, each with a latency text of its own.
    void fill(const QStringList &addresses);
    // Returns plain pointers in row order, four to a row, so row 2's first button is at index 8.
    // They are good only until the rows change.
    QList<QPushButton *> rowButtons();
    // A failed check in here marks the test as failed but returns from this helper only; the
    // calling test runs on.
    void verifyButtons();
};

void TestTargetTable::fill(const QStringList &addresses)
{
    // Goes up by one per address, so the first row shows 10 ms and the third 12 ms. rowButton()
    // and buttonsFollowTheirRow() compute their expected latencies from this start.
    int latency = 10;
    for (const QString &address : addresses) {
        // The row goes in first, so that the result reported for the address has a row to land in.
        TargetRows::add(*window, address);
        MainWindowTestAccess::pingResult(*window, address, latency++);
    }
    TargetRows::settle();
}

QList<QPushButton *> TestTargetTable::rowButtons()
{
    QList<QPushButton *> buttons;
    for (int row = 0; row < TargetRows::table(*window)->rowCount(); ++row) {
        // Relies on the button columns being contiguous from MoveUp to Delete.
        for (int column = MoveUp; column <= Delete; ++column)
            buttons.append(TargetRows::button(*window, row, column));
    }
    return buttons;
}

// Every row carries its four buttons, and each reports its own row.
void TestTargetTable::verifyButtons()
{
    // In column order: the index is column - MoveUp, which gives 0 for the up button and 3 for
    // delete.
    const QStringList captions{QStringLiteral("↑"), QStringLiteral("↓"), QStringLiteral("置顶"),
                               QStringLiteral("删除")};
    QTableWidget *table = TargetRows::table(*window);
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = MoveUp; column <= Delete; ++column) {
            const QPushButton *button = TargetRows::button(*window, row, column);
            QVERIFY(button);
            QCOMPARE(button->text(), captions.at(column - MoveUp));
            QCOMPARE(button->maximumSize(), QSize(85, 60));
            // pos() is relative to the parent, and indexAt() takes viewport coordinates; the two
            // agree because the buttons are children of the viewport, which rowLayout() checks.
            QCOMPARE(table->indexAt(button->pos()), table->model()->index(row, column));
        }
    }
}

void TestTargetTable::rowLayout()
{
    // Added without a ping result, so the latency cell must read N/A.
    TargetRows::add(*window, QStringLiteral("10.0.0.1"));

    QCOMPARE(TargetRows::rows(*window), QStringList{QStringLiteral("10.0.0.1|N/A")});
    verifyButtons();
    QCOMPARE(TargetRows::button(*window, 0, MoveUp)->parentWidget(),
             TargetRows::table(*window)->viewport());
}

void TestTargetTable::rowButton_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("order");
    // The messages the click is expected to log, in order; an empty list means it must log
    // nothing.
    QTest::addColumn<QStringList>("lines");

    // Rows are A, B, C, ... with latencies 10 ms, 11 ms, ...
    QTest::newRow("only row, up") << 1 << 0 << int(MoveUp) << "A" << QStringList();
    QTest::newRow("only row, down") << 1 << 0 << int(MoveDown) << "A" << QStringList();
    QTest::newRow("only row, pin") << 1 << 0 << int(PinToTop) << "A" << QStringList();
    QTest::newRow("first row, up") << 3 << 0 << int(MoveUp) << "ABC" << QStringList();
    // Pinning the row that is already on top changes nothing and must not log a message either.
    QTest::newRow("first row, pin") << 3 << 0 << int(PinToTop) << "ABC" << QStringList();
    QTest::newRow("first row, down") << 3 << 0 << int(MoveDown) << "BAC" << QStringList();
    QTest::newRow("last row, down") << 3 << 2 << int(MoveDown) << "ABC" << QStringList();
    QTest::newRow("last row, up") << 3 << 2 << int(MoveUp) << "ACB" << QStringList();
    QTest::newRow("last row, pin")
        << 3 << 2 << int(PinToTop) << "CAB" << QStringList{"Pinned IP \"10.0.0.3\" to top"};
    // Rows count from 0, so row 3 is D, 10.0.0.4. It jumps to the front and the others keep their
    // order: ABCDE becomes DABCE.
    QTest::newRow("pin row 3 of five")
        << 5 << 3 << int(PinToTop) << "DABCE" << QStringList{"Pinned IP \"10.0.0.4\" to top"};
}

void TestTargetTable::rowButton()
{
    QFETCH(int, rowCount);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, order);
    QFETCH(QStringList, lines);

    // Letter n stands for 10.0.0.n with latency "(9 + n) ms".
    const auto rowText = [](QChar letter) {
        const int n = letter.unicode() - 'A' + 1;
        return QStringLiteral("10.0.0.%1|%2 ms").arg(n).arg(9 + n);
    };
    QStringList addresses;
    for (int n = 1; n <= rowCount; ++n)
        addresses.append(QStringLiteral("10.0.0.%1").arg(n));
    fill(addresses);

    // Starts after the filling, so that only messages from the click are compared.
    MessageCapture capture;
    TargetRows::click(*window, row, column);
    TargetRows::settle();

    QStringList expected;
    for (const QChar letter : order)
        expected.append(rowText(letter));
    // Compares address and latency together: a move that left the latency behind in the old row
    // would fail here.
    QCOMPARE(TargetRows::rows(*window), expected);
    QCOMPARE(capture.lines(), lines);
    verifyButtons();
}

void TestTargetTable::upThenDownRestores()
{
    fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")});
    const QStringList before = TargetRows::rows(*window);

    TargetRows::click(*window, 2, MoveUp);
    TargetRows::settle();
    // Without this check, two clicks that both did nothing would pass as a restored order.
    QVERIFY(TargetRows::rows(*window) != before);
    // The row clicked at 2 now stands at 1, so the way back starts there.
    TargetRows::click(*window, 1, MoveDown);
    TargetRows::settle();

    QCOMPARE(TargetRows::rows(*window), before);
}

// A chain of real clicks, each on whatever button now stands in the cell;
// a clicked button that was replaced goes away only after the click.
void TestTargetTable::buttonsFollowTheirRow()
{
    QStringList addresses;
    for (int n = 1; n <= 5; ++n)
        addresses.append(QStringLiteral("10.0.0.%1").arg(n));
    fill(addresses);
    // Host parts in row order, e.g. "12345".
    const auto order = [this] {
        QString hosts;
        // Takes the fourth dotted field of each address. The step strings hold one character per
        // row, which works because the host parts are single digits.
        for (const QString &address : TargetRows::column(*window, Address))
            hosts += address.section(QLatin1Char('.'), 3);
        return hosts;
    };

    struct Step
    {
        int row;
        int column;
        const char *order;
    };
    // Each order follows from the one before. Pinning row 3 of 12345 brings 4 to the front, 41235;
    // moving row 0 down gives 14235, and moving row 4 up gives 14253. The last step pins the top
    // row and so changes nothing.
    const Step steps[] = {
        {3, PinToTop, "41235"}, {0, MoveDown, "14235"}, {4, MoveUp, "14253"},
        {3, PinToTop, "51423"}, {2, MoveUp, "54123"},   {0, PinToTop, "54123"},
    };
    for (const Step &step : steps) {
        const QString before = order();
        QPointer<QPushButton> clicked = TargetRows::button(*window, step.row, step.column);
        TargetRows::click(*window, step.row, step.column);
        // Checked before settling: the rows must have moved by the time the click returns.
        QCOMPARE(order(), QString::fromLatin1(step.order));
        QVERIFY(clicked);
        TargetRows::settle();
        // The button is gone exactly when the order changed; in the last step nothing moves, so
        // the same button must still be there.
        QCOMPARE(clicked.isNull(), order() != before);
        verifyButtons();
    }
    // Hosts 5, 4, 1, 2, 3 with the latencies they got in fill(), 10 ms for host 1 up to 14 ms for
    // host 5.
    QCOMPARE(TargetRows::column(*window, Latency),
             (QStringList{"14 ms", "13 ms", "10 ms", "11 ms", "12 ms"}));
}

// A button whose position lies on no cell any more does nothing.
void TestTargetTable::clickOnNoCell()
{
    fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")});
    // A button of the third row; the table is refilled with only two rows, so its old position
    // lies below the last one.
    QPointer<QPushButton> stale = TargetRows::button(*window, 2, PinToTop);
    // No settling from here to the click on the old button, which would otherwise be destroyed
    // before it could be used.
    QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton, Qt::LeftButton);
    TargetRows::add(*window, QStringLiteral("10.0.0.7"));
    TargetRows::add(*window, QStringLiteral("10.0.0.8"));

    MessageCapture capture;
    QVERIFY(stale);
    // click() emits the signal directly, without needing the mouse to reach the button.
    stale->click();

    QCOMPARE(TargetRows::column(*window, Address),
             (QStringList{QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.8")}));
    QVERIFY(capture.lines().isEmpty());
}

void TestTargetTable::clickLeavesFocusAndCurrentCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QPoint>("currentBefore"); // (row, column)

    // A click gives the button the focus, which makes its cell current; the
    // rows swap under it.
    QTest::newRow("up, current cell elsewhere") << 2 << int(MoveUp) << QPoint(0, 1);
    QTest::newRow("up, current cell in the row") << 2 << int(MoveUp) << QPoint(2, 0);
    QTest::newRow("down, current cell below") << 1 << int(MoveDown) << QPoint(3, 0);
    QTest::newRow("down, no current cell") << 1 << int(MoveDown) << QPoint(-1, -1);
}

// The clicked button goes away with the rebuilt row: the focus must not pass
// on to the table, where the next key typed would open an editor on a cell.
void TestTargetTable::clickLeavesFocusAndCurrentCell()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QPoint, currentBefore);

    fill({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"),
          QStringLiteral("10.0.0.4")});
    QTableWidget *table = TargetRows::table(*window);
    // Only an active window has a focus widget; otherwise the focus check below would pass without
    // proving anything.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // x holds the row and y the column; (-1, -1) leaves the table without a current cell.
    table->setCurrentCell(currentBefore.x(), currentBefore.y());
    const QStringList before = TargetRows::rows(*window);

    TargetRows::click(*window, row, column);
    TargetRows::settle();
    QVERIFY(TargetRows::rows(*window) != before);
    // The current cell stays where the click was and does not follow the moved row: after moving
    // row 2 up, it is still in row 2.
    QCOMPARE(QPoint(table->currentRow(), table->currentColumn()), QPoint(row, column));
    QVERIFY(!table->hasFocus());

    // No widget need have the focus; the key is typed only if one does.
    if (QWidget *focus = QApplication::focusWidget())
        QTest::keyClick(focus, Qt::Key_7);
    // An open cell editor would be a line edit inside the viewport.
    QVERIFY(table->viewport()->findChildren<QLineEdit *>().isEmpty());
    QCOMPARE(TargetRows::rows(*window).size(), before.size());
}

void TestTargetTable::deleteAll_data()
{
    QTest::addColumn<int>("rowCount");

    QTest::newRow("empty table") << 0;
    QTest::newRow("three rows") << 3;
}

void TestTargetTable::deleteAll()
{
    QFETCH(int, rowCount);

    QStringList addresses;
    for (int n = 1; n <= rowCount; ++n)
        addresses.append(QStringLiteral("10.0.0.%1").arg(n));
    fill(addresses);
    // Taken before the deletion and compared after it: removing the rows must leave the latency
    // buffers as they were.
    const auto buffers = MainWindowTestAccess::latencyBuffers(*window);
    // Guarded pointers, made while the buttons exist, become null when the buttons are destroyed;
    // plain ones would dangle.
    QList<QPointer<QPushButton>> buttons;
    for (QPushButton *button : rowButtons())
        buttons.append(button);

    MessageCapture capture;
    QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton, Qt::LeftButton);
    TargetRows::settle();

    QCOMPARE(TargetRows::table(*window)->rowCount(), 0);
    QVERIFY(capture.lines().isEmpty());
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window), buffers);
    for (const QPointer<QPushButton> &button : buttons)
        QVERIFY(!button);
}

QTEST_MAIN(TestTargetTable)
#include "tst_targettable.moc"

// A list far longer than the view: the buttons of rows out of sight are
// built in their cells too, those in sight are on the screen, and a row at
// the end is reached and deleted by its own button.
void TestTargetTable::longListButtons()
{
    constexpr int rowCount = 300;
    QStringList addresses;
    for (int n = 0; n < rowCount; ++n)
        addresses.append(QStringLiteral("10.0.%1.%2").arg(n / 200).arg(n % 200 + 1));
    window->targetLists()->pasteText(addresses.join(QLatin1Char('\n')));
    TargetRows::settle();
    QCOMPARE(TargetRows::column(*window, Address), addresses);
    verifyButtons();

    // What the window shows, read back from its backing store, against the
    // button drawn on its own; its rounded corners blend with what lies
    // behind, so only the inside is compared.
    QPushButton *first = TargetRows::button(*window, 0, Delete);
    QVERIFY(first->isVisible());
    const QRect inside = first->rect().adjusted(cornerMargin, cornerMargin, -cornerMargin, -cornerMargin);
    // grabWindow() takes coordinates relative to the window, so the button's own are mapped first.
    const QPoint onWindow = first->mapTo(window.get(), inside.topLeft());
    const QImage shown = window->screen()
                             ->grabWindow(window->winId(), onWindow.x(), onWindow.y(), inside.width(),
                                          inside.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // Both pictures are brought to the same pixel format, so that only their colours can differ.
    QCOMPARE(shown, first->grab(inside).toImage().convertToFormat(QImage::Format_RGB32));

    TargetRows::click(*window, rowCount - 1, Delete);
    TargetRows::settle();
    // Mirrors the click on row 299: only the last address may be missing, with the order of the
    // rest unchanged.
    addresses.removeLast();
    QCOMPARE(TargetRows::column(*window, Address), addresses);
}
