// SPDX-License-Identifier: MIT
#include "app/targetlistwatcher.h"

#include "core/monitoringcore.h"
#include "targets/targettable.h"

#include <QTableWidget>
#include <QTimer>

TargetListWatcher::TargetListWatcher(QTableWidget *targetTable, MonitoringCore &monitoringCore)
    : QObject(targetTable), table(targetTable), core(monitoringCore)
{
    QAbstractItemModel *model = table->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TargetListWatcher::onChanged);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TargetListWatcher::onChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &TargetListWatcher::onChanged);
    connect(model, &QAbstractItemModel::dataChanged, this, &TargetListWatcher::onDataChanged);
}

void TargetListWatcher::tellNow()
{
    pending = false;
    core.setTargets(TargetTable::addresses(table));
}

// Moving a row to the top removes it before it is inserted again, so the
// table is looked at once it has settled.
void TargetListWatcher::onChanged()
{
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, this, [this] {
        if (pending)
            tellNow();
    });
}

// The latency cells change with every result; only addresses matter here.
void TargetListWatcher::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (topLeft.column() <= TargetTable::Address && bottomRight.column() >= TargetTable::Address)
        onChanged();
}
