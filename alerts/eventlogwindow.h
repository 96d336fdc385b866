// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_EVENTLOGWINDOW_H
#define ZENTIRO_EVENTLOGWINDOW_H

#include "alerts/eventlog.h"

#include <QTimer>
#include <QWidget>

class EventLogModel;
class QLabel;
class QLineEdit;

// 事件: every change of every target since the program started, newest
// first, filterable by address or name, exportable as CSV.
class EventLogWindow : public QWidget
{
    Q_OBJECT

public:
    EventLogWindow(const EventLog &log, EventLog::NameOf nameOf, QWidget *parent);

    // The log changed: shown within a moment, not once per event.
    void refresh();
    // Writes the whole log as CSV; false with a message on failure.
    bool exportTo(const QString &path);

private:
    void showNow();
    void chooseExportFile();

    const EventLog &log;
    EventLog::NameOf nameOf;
    EventLogModel *model;
    QLineEdit *filter;
    QLabel *droppedNote;
    QTimer refreshTimer;
};

#endif // ZENTIRO_EVENTLOGWINDOW_H
