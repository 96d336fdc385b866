// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WINDOWFIXTURE_H
#define ZENTIRO_WINDOWFIXTURE_H

#include "app/mainwindow.h"

#include <QObject>

#include <memory>

// The fixture of the window suites: a suite's test class derives from it and
// each test function gets a new main window, gone again after the function.
// A suite with more to set up has its own init() and cleanup() call
// openWindow() and closeWindow().
class WindowFixture : public QObject
{
    Q_OBJECT

protected:
    enum class Shown { Yes, No };
    // A new window in place of the old one, shown and exposed unless asked
    // otherwise: row buttons are found by where they stand.
    void openWindow(Shown shown = Shown::Yes);
    // Destroys the window, then runs the deferred deletions it left behind
    // (worker threads, replaced row buttons).
    void closeWindow();

    std::unique_ptr<MainWindow> window;
    MainWindowForm *form = nullptr;

private slots:
    void init();
    void cleanup();
};

#endif // ZENTIRO_WINDOWFIXTURE_H
