// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HEADLESSSERVICE_H
#define ZENTIRO_HEADLESSSERVICE_H

class StartOptions;

// zentiro --headless: the monitoring core without a window. The list's
// targets are probed, their results kept as states and metrics, until the
// system asks the program to end. Says nothing but what goes wrong at the
// start, targets it can't probe among it.
namespace HeadlessService {
// Exit statuses beside 0.
constexpr int usageError = 2;

// The whole run with its own QCoreApplication; returns the exit status.
int run(int &argc, char *argv[], const StartOptions &options);
} // namespace HeadlessService

#endif // ZENTIRO_HEADLESSSERVICE_H
