// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_BENCHSUPPORT_H
#define ZENTIRO_BENCHSUPPORT_H

#include <QtGlobal>

// Swallows the window's debug lines; they would dominate the console time.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Lets deferred deletions, layouts and paints caused by an operation happen.
void drainEvents();

#endif // ZENTIRO_BENCHSUPPORT_H
