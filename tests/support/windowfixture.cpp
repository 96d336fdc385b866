// SPDX-License-Identifier: MIT
#include "support/windowfixture.h"

#include "support/mainwindowtestaccess.h"
#include "support/targetrows.h"

#include <QTest>

// Qt Test calls init() before and cleanup() after each test function; form points into window, so
// the two are set and cleared together.
void WindowFixture::openWindow(Shown shown)
{
    form = nullptr;
    // The new window is built before the assignment destroys the old one.
    window = std::make_unique<MainWindow>();
    form = MainWindowTestAccess::form(*window);
    if (shown == Shown::Yes) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
}

void WindowFixture::closeWindow()
{
    form = nullptr;
    window.reset();
    TargetRows::settle();
}

void WindowFixture::init()
{
    openWindow();
}

void WindowFixture::cleanup()
{
    closeWindow();
}
