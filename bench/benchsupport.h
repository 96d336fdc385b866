// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_BENCHSUPPORT_H
#define ZENTIRO_BENCHSUPPORT_H

#include <QtGlobal>

class MainWindow;

// Draws offscreen unless QT_QPA_PLATFORM asks for another platform; call
// before the application object is made.
void useOffscreenUnlessAsked();

// Swallows the window's debug lines; they would dominate the console time.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Lets deferred deletions, layouts and paints caused by an operation happen.
void drainEvents();

// Picks the interface holding 127.1.2.3 and that address, as a user would:
// its /24 is all a benchmark may use. Where it is missing (outside the
// namespace of tests/support/netns-run.sh) says so, naming the program.
bool chooseTestSubnet(MainWindow &window, const char *program);

#endif // ZENTIRO_BENCHSUPPORT_H
