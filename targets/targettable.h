// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETTABLE_H
#define ZENTIRO_TARGETTABLE_H

#include <QString>
#include <QStringList>

class QTableWidget;

// The target table pingResultArea: its columns, and reads of its cells that
// hold where a cell has no item.
namespace TargetTable {

enum Column : int {
    Address,
    Latency,
    MoveUp,
    MoveDown,
    PinToTop,
    Delete,
    ColumnCount
};

// A row button is exactly as wide as its column.
constexpr int buttonColumnWidth = 85;
constexpr int buttonMaximumHeight = 60;
constexpr int columnWidths[ColumnCount] = { 340, 170, buttonColumnWidth, buttonColumnWidth,
                                            buttonColumnWidth, buttonColumnWidth };

// The text of a cell, or missing where the cell holds no item.
QString cellText(const QTableWidget *table, int row, int column,
                 const QString &missing = QString());

// The first row whose address is exactly address, or -1. A row without an
// address item never matches.
int rowOf(const QTableWidget *table, const QString &address);

// The addresses of the rows that have one, row 0 first.
QStringList addresses(const QTableWidget *table);

// New items for a row's text cells: the only ways texts enter the table.
void setAddressText(QTableWidget *table, int row, const QString &address);
void setLatencyText(QTableWidget *table, int row, const QString &latency);

// A row's address and latency texts, as they move with the row.
struct RowTexts
{
    QString address;
    QString latency;
};
RowTexts rowTexts(const QTableWidget *table, int row);
void setRowTexts(QTableWidget *table, int row, const RowTexts &texts);

} // namespace TargetTable

#endif // ZENTIRO_TARGETTABLE_H
