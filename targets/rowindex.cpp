// SPDX-License-Identifier: MIT
#include "targets/rowindex.h"

#include "targets/targettable.h"

#include <QAbstractItemModel>
#include <QTableWidget>

// Answers address lookups from a hash that is filled lazily: the model's signals only clear the
// current flag, and the next rowOf walks the table once to fill the hash again. A run of row
// changes therefore costs one rebuild, at the next lookup. The table is also the QObject parent,
// so this object does not outlive it.
RowIndex::RowIndex(QTableWidget *table) : QObject(table), table(table)
{
    QAbstractItemModel *model = table->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &RowIndex::forget);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RowIndex::forget);
    connect(model, &QAbstractItemModel::rowsMoved, this, &RowIndex::forget);
    connect(model, &QAbstractItemModel::columnsInserted, this, &RowIndex::forget);
    connect(model, &QAbstractItemModel::columnsRemoved, this, &RowIndex::forget);
    connect(model, &QAbstractItemModel::columnsMoved, this, &RowIndex::forget);
    connect(model, &QAbstractItemModel::modelReset, this, &RowIndex::forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, &RowIndex::forget);
    connect(model, &QAbstractItemModel::dataChanged, this, &RowIndex::onDataChanged);
}

int RowIndex::rowOf(const QString &address)
{
    if (!current)
        build();
    return rows.value(address, -1);
}

void RowIndex::forget()
{
    current = false;
}

// The latency cells change with every result; only addresses matter here.
void RowIndex::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    // A change to Latency alone starts at column 1, which is not <= 0, so the hash stays valid.
    if (topLeft.column() <= TargetTable::Address && bottomRight.column() >= TargetTable::Address)
        forget();
}

void RowIndex::build()
{
    // Stale entries remain until here; rowOf never reads them, because it checks current first.
    rows.clear();
    const int count = table->rowCount();
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QTableWidgetItem *item = table->item(row, TargetTable::Address);
        // The first row of an address is the one found.
        if (item && !rows.contains(item->text()))
            rows.insert(item->text(), row);
    }
    current = true;
}
