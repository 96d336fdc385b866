// SPDX-License-Identifier: MIT
#include "mousewheel.h"

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

namespace {
// Builds a vertical wheel event and sends it synchronously, so the widget has handled it when
// turn() returns.
constexpr int anglePerNotch = 120;
} // namespace

namespace MouseWheel {

void turn(QWidget *widget, const QPoint &at, int notches)
{
    // Two notches towards the user give a delta of -240.
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, notches * anglePerNotch),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace MouseWheel
