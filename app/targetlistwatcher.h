// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETLISTWATCHER_H
#define ZENTIRO_TARGETLISTWATCHER_H

#include <QObject>

class MonitoringCore;
class QModelIndex;
class QTableWidget;

// The one watcher of the table's rows for what the window keeps beside it:
// once the rows or their addresses have changed and the table has settled,
// the monitoring core is told which targets now exist.
class TargetListWatcher : public QObject
{
    Q_OBJECT

public:
    TargetListWatcher(QTableWidget *table, MonitoringCore &core);

    // Tells the core at once, as probing starts.
    void tellNow();

private:
    void onChanged();
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

    QTableWidget *const table;
    MonitoringCore &core;
    bool pending = false;
};

#endif // ZENTIRO_TARGETLISTWATCHER_H
