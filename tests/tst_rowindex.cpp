// SPDX-License-Identifier: MIT
// The row index finds every address where a walk through the rows finds it,
// whatever happened to the rows in between.
#include <QtTest>

#include <QTableWidget>

#include <functional>

#include "targets/rowindex.h"
#include "targets/targettable.h"

using Change = std::function<void(QTableWidget &)>;
// Lets a function be stored in a QVariant, which is how a test data column carries it to QFETCH.
Q_DECLARE_METATYPE(Change)

namespace {

// The table takes ownership of the new item and deletes the one that was in the cell.
void setAddress(QTableWidget &table, int row, const QString &address)
{
    table.setItem(row, TargetTable::Address, new QTableWidgetItem(address));
}

QString host(int number)
{
    return QStringLiteral("127.1.2.%1").arg(number);
}

} // namespace

class TestRowIndex : public QObject
{
    Q_OBJECT

private slots:
    void findsWhatAWalkFinds_data();
    void findsWhatAWalkFinds();
};

void TestRowIndex::findsWhatAWalkFinds_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("nothing") << Change([](QTableWidget &) {});
    QTest::newRow("rows appended") << Change([](QTableWidget &table) {
        table.setRowCount(8);
        setAddress(table, 6, host(6));
        setAddress(table, 7, host(7));
    });
    QTest::newRow("first row removed")
        << Change([](QTableWidget &table) { table.removeRow(0); });
    QTest::newRow("row inserted at the top") << Change([](QTableWidget &table) {
        table.insertRow(0);
        setAddress(table, 0, host(9));
    });
    // Both items are taken out before either is put back, because setItem() deletes an item it
    // finds in the cell.
    QTest::newRow("two rows swapped, as the move buttons do") << Change([](QTableWidget &table) {
        QTableWidgetItem *upper = table.takeItem(1, TargetTable::Address);
        QTableWidgetItem *lower = table.takeItem(2, TargetTable::Address);
        table.setItem(1, TargetTable::Address, lower);
        table.setItem(2, TargetTable::Address, upper);
    });
    // The text changes through the item itself; no row is added, removed or moved.
    QTest::newRow("address edited in place") << Change([](QTableWidget &table) {
        table.item(3, TargetTable::Address)->setText(host(30));
    });
    QTest::newRow("address edited into a duplicate of a lower row") << Change([](QTableWidget &table) {
        table.item(1, TargetTable::Address)->setText(host(4));
    });
    // Row 2 remains but has no address item, so both searches meet a null item there.
    QTest::newRow("address item taken away") << Change([](QTableWidget &table) {
        delete table.takeItem(2, TargetTable::Address);
    });
    QTest::newRow("sorted") << Change([](QTableWidget &table) {
        table.sortItems(TargetTable::Address, Qt::DescendingOrder);
    });
    QTest::newRow("all rows gone") << Change([](QTableWidget &table) { table.setRowCount(0); });
    QTest::newRow("latency cells written") << Change([](QTableWidget &table) {
        for (int row = 0; row < table.rowCount(); ++row)
            table.setItem(row, TargetTable::Latency, new QTableWidgetItem(QStringLiteral("3")));
    });
}

void TestRowIndex::findsWhatAWalkFinds()
{
    QFETCH(Change, change);
    QTableWidget table(6, TargetTable::ColumnCount);
    for (int row = 0; row < 6; ++row)
        setAddress(table, row, host(row));
    auto *index = new RowIndex(&table);
    // Looked up once before, so that a stale index would show.
    for (int row = 0; row < 6; ++row)
        QCOMPARE(index->rowOf(host(row)), row);

    change(table);

    // The numbers 0 to 30 cover the addresses that the changes write (6, 7, 9 and 30) as well as
    // many that are absent; 99 is never in the table.
    QStringList asked { QString(), host(99) };
    for (int number = 0; number < 31; ++number)
        asked << host(number);
    // The plain walk is the reference, so addresses that are missing must give the same answer
    // from both too.
    for (const QString &address : asked)
        QCOMPARE(index->rowOf(address), TargetTable::rowOf(&table, address));
}

QTEST_MAIN(TestRowIndex)
#include "tst_rowindex.moc"
