// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_COMMANDLINE_WIN_H
#define ZENTIRO_COMMANDLINE_WIN_H

// What the Windows GUI entry does with the wide command line: splits it as
// the system splits command lines, converts each argument to the ANSI code
// page, and calls entry with argc and argv (argv[argc] a null pointer).
// Returns entry's result, or -1 without calling entry when the line cannot
// be split. split is the system's CommandLineToArgvW but in tests.
using CommandLineSplitter = wchar_t **(__stdcall *)(const wchar_t *commandLine, int *argc);
int runWithCommandLine(const wchar_t *commandLine, int (*entry)(int argc, char *argv[]),
                       CommandLineSplitter split = nullptr);

#endif // ZENTIRO_COMMANDLINE_WIN_H
