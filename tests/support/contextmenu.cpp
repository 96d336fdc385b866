// SPDX-License-Identifier: MIT
#include "support/contextmenu.h"

#include "support/targetrows.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

namespace ContextMenu {

// Drives the context menu with synthetic events: openAt raises it and returns the popup, choose
// clicks one of its actions, and chooseIn opens a submenu and hands that to choose. The menu
// passed to the last two must still be open.
QMenu *openAt(MainWindow &window, int row, int column)
{
    QTableWidget *table = TargetRows::table(window);
    QWidget *viewport = table->viewport();
    // A negative row aims two pixels above the viewport's bottom edge, which is below the rows
    // only while they do not fill the viewport.
    const QPoint position = row < 0 ? QPoint(viewport->width() / 2, viewport->height() - 2)
                                    : table->visualRect(table->model()->index(row, column)).center();
    // A right click on a button reaches the viewport through the button.
    QWidget *target = row < 0 ? nullptr : table->cellWidget(row, column);
    if (!target)
        target = viewport;
    const QPoint local = target->mapFrom(viewport, position);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
    // sendEvent returns after the event is handled, so the popup is looked up at once; the name
    // check rejects any other popup.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || menu->objectName() != QLatin1String("targetContextMenu"))
        return nullptr;
    return menu;
}

bool choose(QMenu *menu, const QString &action)
{
    QAction *chosen = nullptr;
    for (QAction *candidate : menu->actions()) {
        if (candidate->objectName() == action)
            chosen = candidate;
    }
    if (!chosen)
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    TargetRows::settle();
    return true;
}

bool chooseIn(QMenu *menu, const QString &submenu, const QString &action)
{
    QMenu *opened = nullptr;
    for (QAction *candidate : menu->actions()) {
        if (candidate->menu() && candidate->menu()->objectName() == submenu) {
            menu->setActiveAction(candidate);
            opened = candidate->menu();
        }
    }
    if (!opened)
        return false;
    // The Right key acts on the active action, which the loop has set to the submenu's entry.
    QTest::keyClick(menu, Qt::Key_Right);
    if (!QTest::qWaitForWindowExposed(opened))
        return false;
    return choose(opened, action);
}

} // namespace ContextMenu
