// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"
#include "support/interfacechoice.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"

#include <QItemSelectionModel>
#include <QTableWidget>
#include <QtTest>

namespace {

using Cells = QList<QPoint>; // (row, column)

// The selected cells and the current cell, row by row.
struct SelectionState
{
    QStringList addresses;
    // Sorted by row and then column in stateOf(), so the order in which the cells were selected
    // makes no difference.
    Cells selected;
    // (-1, -1) if the table has no current cell.
    QPoint current;

    bool operator==(const SelectionState &other) const
    {
        return addresses == other.addresses && selected == other.selected && current == other.current;
    }
};

// QCOMPARE finds this through argument-dependent lookup and prints both states when they differ.
// QtTest frees the string with delete[], hence qstrdup().
char *toString(const SelectionState &state)
{
    QStringList cells;
    for (const QPoint &cell : state.selected)
        cells.append(QStringLiteral("(%1,%2)").arg(cell.x()).arg(cell.y()));
    return qstrdup(qPrintable(QStringLiteral("rows %1 selected %2 current (%3,%4)")
                                  .arg(state.addresses.join(QLatin1Char(' ')), cells.join(QLatin1Char(' ')))
                                  .arg(state.current.x())
                                  .arg(state.current.y())));
}

void select(QTableWidget *table, const Cells &selected, QPoint current)
{
    QItemSelection selection;
    for (const QPoint &cell : selected) {
        const QModelIndex index = table->model()->index(cell.x(), cell.y());
        selection.select(index, index);
    }
    // Made current with NoUpdate, so the selection is left to the next call, where ClearAndSelect
    // replaces whatever was selected before. A current of (-1, -1) gives an invalid index, which
    // means no current cell.
    table->selectionModel()->setCurrentIndex(table->model()->index(current.x(), current.y()),
                                             QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

SelectionState stateOf(const QTableWidget *table)
{
    SelectionState state;
    for (int row = 0; row < table->rowCount(); ++row)
        state.addresses.append(TargetTable::cellText(table, row, TargetTable::Address));
    QModelIndexList selected = table->selectionModel()->selectedIndexes();
    // selectedIndexes() promises no order. QModelIndex compares by row first and then by column,
    // so equal selections give equal lists.
    std::sort(selected.begin(), selected.end());
    for (const QModelIndex &index : selected)
        state.selected.append(QPoint(index.row(), index.column()));
    state.current = QPoint(table->currentRow(), table->currentColumn());
    return state;
}

// Places addresses one at a time by removing and inserting rows: what the
// selection model makes of that is where the window's selection must end.
void placeRowByRow(QTableWidget *table, const QStringList &addresses)
{
    for (const QString &address : addresses) {
        const int row = TargetTable::rowOf(table, address);
        // A listed address would move to row 0, so one that is there already stays, and the
        // selection model sees no change.
        if (row == 0)
            continue;
        if (row > 0) {
            // With rows A B C, placing C removes row 2 and inserts a new row 0, which gives C A B.
            // The removed row loses its selected cells and, if it held the current cell, the
            // selection model picks another one; the rows above it shift down by one.
            table->removeRow(row);
            table->insertRow(0);
            table->setItem(0, TargetTable::Address, new QTableWidgetItem(address));
            continue;
        }
        // A negative row means the address isn't listed, so it goes below the last row, where no
        // other row shifts.
        table->insertRow(table->rowCount());
        table->setItem(table->rowCount() - 1, TargetTable::Address, new QTableWidgetItem(address));
    }
}

} // namespace

// Cells is a column type in selectionFollowsRows_data(), and QtTest stores such values by meta
// type. The macro specialises a template of the global namespace, so it can't stand in the unnamed
// one above.
Q_DECLARE_METATYPE(Cells)

class TestAddTargets : public WindowFixture
{
    Q_OBJECT

private slots:
    void addOne_data();
    void addOne();
    void addListed_data();
    void addListed();

    void addAll();
    void addAllKeepsOtherRows();
    void addAllRejected_data();
    void addAllRejected();
    void selectionFollowsRows_data();
    void selectionFollowsRows();

private:
    void clickAddAll();
    int viewportButtons();
};

void TestAddTargets::clickAddAll()
{
    QTest::mouseClick(MainWindowTestAccess::form(*window)->addAllTargetButton, Qt::LeftButton);
}

// Row buttons standing in the table, counting replaced ones not yet deleted.
int TestAddTargets::viewportButtons()
{
    return TargetRows::table(*window)->viewport()->findChildren<QPushButton *>().size();
}

void TestAddTargets::addOne_data()
{
    QTest::addColumn<QStringList>("octets");
    // Empty for input that must be refused; otherwise the address the new row shows.
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("line");

    QTest::newRow("valid") << QStringList{"192", "168", "1", "20"} << "192.168.1.20" << "";
    QTest::newRow("leading zeros kept as typed")
        << QStringList{"010", "0", "0", "01"} << "010.0.0.01" << "";
    QTest::newRow("bounds") << QStringList{"0", "255", "0", "255"} << "0.255.0.255" << "";
    QTest::newRow("spaces around a value kept")
        << QStringList{"10", " 1", "2 ", "3"} << "10. 1.2 .3" << "";
    QTest::newRow("empty box")
        << QStringList{"192", "168", "", "20"} << "" << "Invalid IP values: \"192.168..20\"";
    QTest::newRow("letters")
        << QStringList{"192", "abc", "1", "20"} << "" << "Invalid IP values: \"192.abc.1.20\"";
    QTest::newRow("256")
        << QStringList{"256", "168", "1", "20"} << "" << "Invalid IP values: \"256.168.1.20\"";
    QTest::newRow("-1")
        << QStringList{"192", "168", "1", "-1"} << "" << "Invalid IP values: \"192.168.1.-1\"";
    QTest::newRow("space inside")
        << QStringList{"192", "1 68", "1", "20"} << "" << "Invalid IP values: \"192.1 68.1.20\"";
    // Four boxes, but joined with dots they read as five parts, so the refusal is about the format
    // and not about a value.
    QTest::newRow("box holding 1.2")
        << QStringList{"192", "168", "1.2", "20"} << "" << "Invalid IP format: \"192.168.1.2.20\"";
}

void TestAddTargets::addOne()
{
    QFETCH(QStringList, octets);
    QFETCH(QString, added);
    QFETCH(QString, line);

    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    QStringList expected = TargetRows::rows(*window);
    if (!added.isEmpty())
        expected.append(added + QStringLiteral("|N/A"));

    MessageCapture capture;
    TargetRows::typeOctets(*window, octets);
    QTest::mouseClick(MainWindowTestAccess::form(*window)->addTargetButton, Qt::LeftButton);

    QCOMPARE(TargetRows::rows(*window), expected);
    QCOMPARE(capture.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    // Four buttons per row. An accepted address rebuilds them: 4 * 2 new ones plus the 4 replaced
    // ones of the old row, still waiting for deletion, make 12. A refused one leaves 4 * 1 and
    // replaces nothing.
    QCOMPARE(viewportButtons(), 4 * expected.size() + (added.isEmpty() ? 0 : 4));
    for (int row = 0; row < expected.size(); ++row)
        QVERIFY(TargetRows::button(*window, row, TargetTable::Delete));
}

void TestAddTargets::addListed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("already in row 0")
        << "10.0.0.1" << QStringList{"10.0.0.1|N/A", "10.0.0.2|12 ms", "10.0.0.3|N/A"};
    QTest::newRow("lower row moves to the top with its latency")
        << "10.0.0.2" << QStringList{"10.0.0.2|12 ms", "10.0.0.1|N/A", "10.0.0.3|N/A"};
    QTest::newRow("last row moves to the top")
        << "10.0.0.3" << QStringList{"10.0.0.3|N/A", "10.0.0.1|N/A", "10.0.0.2|12 ms"};
    QTest::newRow("leading zero is another target")
        << "10.0.0.02" << QStringList{"10.0.0.1|N/A", "10.0.0.2|12 ms", "10.0.0.3|N/A",
                                      "10.0.0.02|N/A"};
}

void TestAddTargets::addListed()
{
    QFETCH(QString, address);
    QFETCH(QStringList, rows);

    for (const char *listed : {"10.0.0.1", "10.0.0.2", "10.0.0.3"})
        TargetRows::add(*window, QString::fromLatin1(listed));
    MainWindowTestAccess::pingResult(*window, QStringLiteral("10.0.0.2"), 12);
    // Lets the buttons replaced by the three adds be deleted before one is remembered for the
    // comparison at the end.
    TargetRows::settle();
    QPushButton *const firstButton = TargetRows::button(*window, 0, TargetTable::MoveUp);

    MessageCapture capture;
    TargetRows::add(*window, address);

    QCOMPARE(TargetRows::rows(*window), rows);
    QVERIFY(capture.lines().isEmpty());
    // Buttons are rebuilt only when a row moved or was appended.
    const bool unchanged = address == QLatin1String("10.0.0.1");
    // A replaced button still awaits deletion here, so a new one can't have been allocated at its
    // address, and comparing pointers tells a rebuild from no rebuild.
    QCOMPARE(TargetRows::button(*window, 0, TargetTable::MoveUp) == firstButton, unchanged);
}

void TestAddTargets::addAll()
{
    ZENTIRO_REQUIRE_NETNS();
    QStringList ascending;
    QStringList notAvailable;
    for (int host = 1; host <= 255; ++host) {
        ascending.append(QStringLiteral("127.1.2.%1").arg(host));
        notAvailable.append(QStringLiteral("N/A"));
    }

    MessageCapture capture;
    QVERIFY(TargetRows::addTestSubnet(*window));

    QCOMPARE(TargetRows::column(*window, TargetTable::Address), ascending);
    QCOMPARE(TargetRows::column(*window, TargetTable::Latency), notAvailable);
    // Built once, at the end: no replaced buttons wait for deletion.
    QCOMPARE(viewportButtons(), 4 * 255);
    QVERIFY(capture.lines().isEmpty());

    TargetRows::settle();
    MainWindowTestAccess::pingResult(*window, QStringLiteral("127.1.2.7"), 12);
    capture.clear();
    // Every address is listed by now, so each is moved to the top in turn, from 1 to 255. With
    // three hosts, 1 2 3 stays as it is for 1, becomes 2 1 3 for 2 and 3 2 1 for 3.
    clickAddAll();

    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), descending);
    QCOMPARE(TargetRows::latencyOf(*window, QStringLiteral("127.1.2.7")), QStringLiteral("12 ms"));
    // 1020 new buttons and the 1020 they replace, which go once settle() has run. Rebuilding after
    // each moved row would leave far more waiting here.
    QCOMPARE(viewportButtons(), 2 * 4 * 255);
    QVERIFY(capture.lines().isEmpty());
    TargetRows::settle();
    QCOMPARE(viewportButtons(), 4 * 255);
    QCOMPARE(TargetRows::button(*window, 254, TargetTable::Delete)->text(), QStringLiteral("删除"));
}

// Listed addresses of the range rise to the top in descending order; other
// rows keep their order below them; new addresses follow in ascending order.
void TestAddTargets::addAllKeepsOtherRows()
{
    ZENTIRO_REQUIRE_NETNS();
    for (const char *listed : {"127.1.2.4", "10.0.0.1", "127.1.2.9", "10.0.0.2"})
        TargetRows::add(*window, QString::fromLatin1(listed));
    MainWindowTestAccess::pingResult(*window, QStringLiteral("127.1.2.9"), 3);
    QVERIFY(InterfaceChoice::chooseTestSubnet(*window));

    clickAddAll();

    // Host 4 is promoted first and host 9 after it, which puts 9 on top. The two 10.0.0.x rows are
    // outside the range, so they are just pushed down and keep their order.
    QStringList expected{"127.1.2.9|3 ms", "127.1.2.4|N/A", "10.0.0.1|N/A", "10.0.0.2|N/A"};
    for (int host = 1; host <= 255; ++host) {
        if (host != 4 && host != 9)
            expected.append(QStringLiteral("127.1.2.%1|N/A").arg(host));
    }
    QCOMPARE(TargetRows::rows(*window), expected);
}

void TestAddTargets::addAllRejected_data()
{
    QTest::addColumn<QString>("interfaceName");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("line");

    QTest::newRow("netmask /16") << "ztll" << "169.254.8.1"
                                 << "Only 255.255.255.0 subnet mask is supported for now";
    QTest::newRow("netmask /8") << "lo" << "127.0.0.1"
                                << "Only 255.255.255.0 subnet mask is supported for now";
    QTest::newRow("IPv6 address") << "ztv6" << "2001:db8:2::1"
                                  << "Invalid IP format: \"2001:db8:2::1\"";
    QTest::newRow("placeholder") << "ztnone" << "No valid IP addresses found"
                                 << "Invalid IP format: \"No valid IP addresses found\"";
    QTest::newRow("address the interface lacks")
        << "ztmix" << "192.0.2.99" << "No subnet mask found for IP: \"192.0.2.99\"";
    // An empty name makes the test clear the interface box. With no address to expand, the click
    // prints nothing and adds nothing.
    QTest::newRow("no interface listed") << "" << "" << "";
}

void TestAddTargets::addAllRejected()
{
    QFETCH(QString, interfaceName);
    QFETCH(QString, address);
    QFETCH(QString, line);

    ZENTIRO_REQUIRE_NETNS();
    MainWindowForm *form = MainWindowTestAccess::form(*window);
    if (interfaceName.isEmpty()) {
        form->interfaceComboBox->clear();
    } else if (address == QLatin1String("192.0.2.99")) {
        // Not one of the interface's addresses, as if typed in.
        QVERIFY(InterfaceChoice::choose(*window, interfaceName, QStringLiteral("192.0.2.5")));
        // Appended behind a real address of the chosen interface, then made current, so the
        // interface is right and the lookup of the netmask is what fails.
        form->ipAddressComboBox->addItem(address);
        form->ipAddressComboBox->setCurrentIndex(form->ipAddressComboBox->count() - 1);
    } else {
        QVERIFY2(InterfaceChoice::choose(*window, interfaceName, address),
                 qPrintable(interfaceName + QLatin1Char(' ') + address));
    }
    // Checks the setup: if the choice had not taken effect, the click could be refused for another
    // reason or work on another address.
    QCOMPARE(form->ipAddressComboBox->currentText(), address);
    TargetRows::add(*window, QStringLiteral("127.1.2.5"));
    TargetRows::settle();

    MessageCapture capture;
    clickAddAll();

    QCOMPARE(TargetRows::rows(*window), QStringList{QStringLiteral("127.1.2.5|N/A")});
    QCOMPARE(capture.lines(), line.isEmpty() ? QStringList() : QStringList{line});
    // Four and not eight: a refused add-all must not rebuild the buttons of the rows.
    QCOMPARE(viewportButtons(), 4);
}

void TestAddTargets::selectionFollowsRows_data()
{
    QTest::addColumn<QStringList>("added"); // empty: add-all of the test subnet
    QTest::addColumn<Cells>("selected");
    QTest::addColumn<QPoint>("current");

    // Rows 127.1.2.1 to 127.1.2.6.
    const Cells middleRow { {3, 0}, {3, 1} };
    // Row 4 moves to the top and pushes rows 0 to 3 down, so cells selected in row 1 have to end
    // in row 2.
    QTest::newRow("promote from the middle, selection above")
        << QStringList { "127.1.2.5" } << Cells { {1, 0}, {1, 1} } << QPoint(1, 0);
    // Row 2 moves from above the selected cells, and the insertion at the top makes up for the
    // removal, so rows 4 and 5 keep their numbers.
    QTest::newRow("promote from the middle, selection below")
        << QStringList { "127.1.2.3" } << Cells { {4, 0}, {5, 1} } << QPoint(5, 1);
    // The removed row is the selected one, so the outcome is whatever the selection model does
    // when selected and current cells vanish.
    QTest::newRow("promote the selected, current row")
        << QStringList { "127.1.2.4" } << middleRow << QPoint(3, 1);
    QTest::newRow("promote from the bottom, selection everywhere")
        << QStringList { "127.1.2.6" } << Cells { {0, 0}, {2, 1}, {5, 0} } << QPoint(0, 0);
    QTest::newRow("row 0 again: nothing moves")
        << QStringList { "127.1.2.1" } << middleRow << QPoint(3, 0);
    QTest::newRow("new address appended") << QStringList { "127.1.2.9" } << middleRow << QPoint(3, 0);
    QTest::newRow("add-all promotes every row") << QStringList() << Cells { {0, 0}, {2, 0}, {5, 1} }
                                                << QPoint(2, 0);
    QTest::newRow("add-all, nothing selected") << QStringList() << Cells() << QPoint(-1, -1);
    // Pinning moves a row by removing and inserting it too.
    QTest::newRow("pin row 4") << QStringList { "pin 4" } << Cells { {1, 0}, {4, 1}, {5, 0} }
                               << QPoint(1, 0);
}

void TestAddTargets::selectionFollowsRows()
{
    ZENTIRO_REQUIRE_NETNS();
    QFETCH(QStringList, added);
    QFETCH(Cells, selected);
    QFETCH(QPoint, current);

    QStringList listed;
    for (int host = 1; host <= 6; ++host)
        listed.append(QStringLiteral("127.1.2.%1").arg(host));
    // A plain table without the window's code. placeRowByRow() works on it, and its selection is
    // the reference for the window's table.
    QTableWidget expected(0, TargetTable::ColumnCount);
    placeRowByRow(&expected, listed);
    for (const QString &address : listed)
        TargetRows::add(*window, address);
    QTableWidget *table = TargetRows::table(*window);
    select(&expected, selected, current);
    select(table, selected, current);
    // Both must start alike, or a difference after the change would say nothing about the change.
    QCOMPARE(stateOf(table), stateOf(&expected));

    if (added.size() == 1 && added.constFirst().startsWith(QLatin1String("pin "))) {
        // Clicked without the mouse, so that the button takes no focus,
        // which would make its own cell current.
        const int row = added.constFirst().mid(4).toInt();
        added = QStringList { TargetTable::cellText(table, row, TargetTable::Address) };
        TargetRows::button(*window, row, TargetTable::PinToTop)->click();
    } else if (added.isEmpty()) {
        // Filled in for the replay: the reference table promotes hosts 1 to 6 one by one and then
        // appends 7 to 255.
        for (int host = 1; host <= 255; ++host)
            added.append(QStringLiteral("127.1.2.%1").arg(host));
        QVERIFY(InterfaceChoice::chooseTestSubnet(*window));
        clickAddAll();
    } else {
        TargetRows::add(*window, added.constFirst());
    }
    placeRowByRow(&expected, added);
    QCOMPARE(stateOf(table), stateOf(&expected));
}

QTEST_MAIN(TestAddTargets)
#include "tst_addtargets.moc"
