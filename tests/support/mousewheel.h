// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MOUSEWHEEL_H
#define ZENTIRO_MOUSEWHEEL_H

#include <QPoint>

class QWidget;

// The mouse wheel turned over a widget, as QTest has no helper for it.
namespace MouseWheel {

// notches > 0 away from the user (zoom in), < 0 towards.
void turn(QWidget *widget, const QPoint &at, int notches);

} // namespace MouseWheel

#endif // ZENTIRO_MOUSEWHEEL_H
