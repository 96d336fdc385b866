// SPDX-License-Identifier: MIT
#include "support/windowfixture.h"

#include "app/mainwindow.h"
#include "support/targetrows.h"

#include <QTest>

namespace WindowFixture {

bool openShown(std::unique_ptr<MainWindow> &window)
{
    window = std::make_unique<MainWindow>();
    window->show();
    return QTest::qWaitForWindowExposed(window.get());
}

void close(std::unique_ptr<MainWindow> &window)
{
    window.reset();
    TargetRows::settle();
}

} // namespace WindowFixture
