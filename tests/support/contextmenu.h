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

} // namespace ContextMenu

#endif // ZENTIRO_CONTEXTMENU_H
