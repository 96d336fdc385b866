// SPDX-License-Identifier: MIT
#include "benchsupport.h"

#include "support/interfacechoice.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>

#include <cstdio>

// Small helpers for benchmark programs that drive a window: they filter log output, drain the
// event queue, pick the test subnet and choose the platform, and keep no state of their own
// between calls.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void drainEvents()
{
    // Without a running event loop, processEvents() leaves deferred deletions queued, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Handling events may have called deleteLater() again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool chooseTestSubnet(MainWindow &window, const char *program)
{
    if (InterfaceChoice::chooseTestSubnet(window))
        return true;
    std::fprintf(stderr, "%s: no interface holds 127.1.2.3; run it through "
                         "tests/support/netns-run.sh\n", program);
    return false;
}

void useOffscreenUnlessAsked()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
