// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_EVENTLOGMODEL_H
#define ZENTIRO_EVENTLOGMODEL_H

#include "alerts/eventlog.h"

#include <QAbstractTableModel>
#include <QVector>

// The event log as a table, newest first, limited to the events whose
// address or name holds the filter text.
class EventLogModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Address, Name, From, To, Outage, LostReplies, ColumnCount };

    EventLogModel(const EventLog &log, EventLog::NameOf nameOf, QObject *parent);

    void setFilter(const QString &text);
    // Reads the log again.
    void refresh();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString cellText(const StateEvent &event, int column) const;

    const EventLog &log;
    EventLog::NameOf nameOf;
    QString filter;
    QVector<int> shown;
};

#endif // ZENTIRO_EVENTLOGMODEL_H
