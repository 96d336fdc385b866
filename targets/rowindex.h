// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ROWINDEX_H
#define ZENTIRO_ROWINDEX_H

#include <QHash>
#include <QObject>
#include <QString>

class QModelIndex;
class QTableWidget;

// The row of each address in the target table, as TargetTable::rowOf finds
// it, without walking every row for every result: looked up in a table of
// addresses that is made again only after the rows or their addresses change.
class RowIndex : public QObject
{
    Q_OBJECT

public:
    // Belongs to the table and follows its model.
    explicit RowIndex(QTableWidget *table);

    // The first row whose address is exactly address, or -1.
    int rowOf(const QString &address);

private:
    void forget();
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void build();

    QTableWidget *const table;
    QHash<QString, int> rows;
    bool current = false;
};

#endif // ZENTIRO_ROWINDEX_H
