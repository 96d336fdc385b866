// SPDX-License-Identifier: MIT
#include "alerts/eventlogmodel.h"

#include "alerts/alerttext.h"

#include <QDateTime>

// Shows the log as a flat table without copying events: shown holds the log indexes that match the
// filter, and data() looks each one up when a view asks. Those indexes count from the newest
// event, so after the log changes refresh() has to run before rows point at the right events
// again. The log is held by reference and must outlive the model.
EventLogModel::EventLogModel(const EventLog &log, EventLog::NameOf nameOf, QObject *parent)
    : QAbstractTableModel(parent)
    , log(log)
    , nameOf(std::move(nameOf))
{
    refresh();
}

void EventLogModel::setFilter(const QString &text)
{
    filter = text.trimmed();
    refresh();
}

void EventLogModel::refresh()
{
    // A full reset, as one new event shifts every index; attached views lose their selection.
    beginResetModel();
    shown = log.matching(filter, nameOf);
    endResetModel();
}

int EventLogModel::rowCount(const QModelIndex &parent) const
{
    // Table cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : shown.size();
}

int EventLogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EventLogModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown.size())
        return QVariant();
    return cellText(log.at(shown.at(index.row())), index.column());
}

QString EventLogModel::cellText(const StateEvent &event, int column) const
{
    // A note fills only the time and, with its text, the name column.
    if (event.isNote() && column != Time)
        return column == Name ? event.note : QString();
    switch (column) {
    case Time:
        return QDateTime::fromMSecsSinceEpoch(event.timeMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Address:
        return event.address;
    case Name:
        // Called without a check, so the model needs a nameOf that holds a function.
        return nameOf(event.address);
    case From:
        // A target's initial event has no earlier state worth showing.
        return event.initial ? QString() : AlertText::stateName(event.from);
    case To:
        return AlertText::stateName(event.to);
    case Outage:
        return event.isRecovery() ? AlertText::duration(event.outageMs) : QString();
    case LostReplies:
        return event.isRecovery() ? QString::number(event.lostReplies) : QString();
    default:
        return QString();
    }
}

QVariant EventLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // In the order of the Column enum; a new column needs its title at the same place.
    static const char *const titles[] = {"时间", "地址", "名称", "从", "到", "中断时长", "丢失回复"};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(titles[section]);
}
