// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WINDOWFIXTURE_H
#define ZENTIRO_WINDOWFIXTURE_H

#include <memory>

class MainWindow;

// One main window per test function, held in a std::unique_ptr that init()
// fills and cleanup() empties.
namespace WindowFixture {

// A new window in place of the old one, shown and exposed: row buttons are
// found by where they stand. False if it could not be shown.
bool openShown(std::unique_ptr<MainWindow> &window);

// Destroys the window, then runs the deferred deletions it left behind
// (worker threads, replaced row buttons).
void close(std::unique_ptr<MainWindow> &window);

} // namespace WindowFixture

#endif // ZENTIRO_WINDOWFIXTURE_H
