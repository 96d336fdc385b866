// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CONTEXTMENU_H
#define ZENTIRO_CONTEXTMENU_H

#include <QString>

class MainWindow;
class QMenu;

// The target table's context menu, opened and used as with the mouse.
namespace ContextMenu {

// Right click on a cell (row -1: below the rows); the menu, or null.
QMenu *openAt(MainWindow &window, int row, int column);
// Clicks the action with this object name; false if the menu has none.
bool choose(QMenu *menu, const QString &action);
// Opens the submenu with this object name from the keyboard and clicks its
// action; false if either is missing.
bool chooseIn(QMenu *menu, const QString &submenu, const QString &action);

} // namespace ContextMenu

#endif // ZENTIRO_CONTEXTMENU_H
