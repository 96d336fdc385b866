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
// The tooltip the row's latency cell shows, as a hovering mouse asks for it;
// empty when none shows.
QString latencyTooltip(MainWindow &window, int row);
// Puts text into a row's address cell, as a user editing the cell does.
void editAddress(MainWindow &window, int row, const QString &text);

// The push button standing in a cell, or null.
QPushButton *button(MainWindow &window, int row, int column);
// Scrolls the cell into view and clicks its button with the mouse.
void click(MainWindow &window, int row, int column);

// Clicks "开始" (or "停止") with the mouse.
void clickStart(MainWindow &window);
// Chooses the test subnet (InterfaceChoice::chooseTestSubnet) and clicks
// "添加全网段"; false unless the table then holds its 255 addresses.
bool addTestSubnet(MainWindow &window);

// True for a latency cell showing a measured time, not "Timeout" or "N/A".
bool isLatency(const QString &text);
// True when every row shows a measured time but those of the excluded addresses.
bool showLatencies(MainWindow &window, const QStringList &excluded = QStringList());

// Lets the event loop run, deferred deletions included.
void settle();

} // namespace TargetRows

#endif // ZENTIRO_TARGETROWS_H
