// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_STARTUP_H
#define ZENTIRO_STARTUP_H

class MainWindow;
class QTextStream;
class StartOptions;

// What the window does at start beyond a plain start: the command
// line's list and --start, or the list remembered by the preference. With
// neither, it does nothing at all.
namespace StartUp {

// Call before the window shows; reports on errors (standard error).
void prepare(MainWindow &window, const StartOptions &options, QTextStream &errors);

} // namespace StartUp

#endif // ZENTIRO_STARTUP_H
