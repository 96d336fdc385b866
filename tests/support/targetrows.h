// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TARGETROWS_H
#define ZENTIRO_TARGETROWS_H

#include <QStringList>

class MainWindow;
class QPushButton;
class QTableWidget;

// Drives the target table the way a user does: typing and clicking.
namespace TargetRows {

QTableWidget *table(MainWindow &window);

// Types the four texts into the octet boxes, replacing what they held.
void typeOctets(MainWindow &window, const QStringList &octets);
// Types a dotted address into the octet boxes and clicks "添加IP".
void add(MainWindow &window, const QString &address);

// Texts of one column, row 0 first; "<no item>" for a cell without one.
QStringList column(MainWindow &window, int column);
// "address|latency" per row, row 0 first.
QStringList rows(MainWindow &window);
// The latency text of the first row with this address; empty without one.
QString latencyOf(MainWindow &window, const QString &address);
// Puts text into a row's address cell, as a user editing the cell does.
void editAddress(MainWindow &window, int row, const QString &text);

// The push button standing in a cell, or null.
QPushButton *button(MainWindow &window, int row, int column);
// Scrolls the cell into view and clicks its button with the mouse.
void click(MainWindow &window, int row, int column);

// Lets the event loop run, deferred deletions included.
void settle();

} // namespace TargetRows

#endif // ZENTIRO_TARGETROWS_H
