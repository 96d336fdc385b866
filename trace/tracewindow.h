// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACEWINDOW_H
#define ZENTIRO_TRACEWINDOW_H

#include <QWidget>

#include <cstdint>

class QLabel;
class QListWidget;
class QMenu;
class QTableWidget;
class TraceSession;

// 路由跟踪: one target's hops, each with its figures and a chart of its last
// minutes, and the changes of the path; a trace of its own from opening to
// closing. Deletes itself when closed.
class TraceWindow : public QWidget
{
    Q_OBJECT

public:
    enum Column { Hop, Address, Name, Sent, Loss, Last, Mean, Best, Worst, Jitter, Note, Chart, ColumnCount };

    // address in network order.
    explicit TraceWindow(std::uint32_t address, QWidget *parent = nullptr);
    ~TraceWindow() override;

    // 路由跟踪… for the row's address in a table's context menu; disabled
    // without a valid IPv4 address.
    static void addMenuAction(QMenu *menu, const QString &address, QWidget *owner);
    const TraceSession &session() const { return *trace; }

private:
    void build();
    void sizeColumns();
    void widen(int column, const QString &text);
    void showPath();
    void showHop(int row);
    void showChanges();
    void setCell(int row, int column, const QString &text);

    TraceSession *trace;
    QTableWidget *table = nullptr;
    QListWidget *changes = nullptr;
    QLabel *status = nullptr;
};

#endif // ZENTIRO_TRACEWINDOW_H
