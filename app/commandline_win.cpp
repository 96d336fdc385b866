// SPDX-License-Identifier: MIT
#include "app/commandline_win.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The argument in the ANSI code page; the size counts the terminating null.
std::string toAnsi(const wchar_t *argument)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, argument, -1, nullptr, 0, nullptr, nullptr);
    // 0 is a failed conversion and 1 a lone null; either way the argument stays in the list as an
    // empty one, so later arguments keep their positions.
    if (size <= 1)
        return std::string();
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, argument, -1, &converted[0], size, nullptr, nullptr);
    // Drops the null that the call wrote: "abc" gives size 4 and ends with length 3.
    converted.resize(static_cast<std::size_t>(size - 1));
    return converted;
}

} // namespace

int runWithCommandLine(const wchar_t *commandLine, int (*entry)(int argc, char *argv[]),
                       CommandLineSplitter split)
{
    int argc = 0;
    wchar_t **wideArgv = split ? split(commandLine, &argc) : CommandLineToArgvW(commandLine, &argc);
    if (!wideArgv)
        return -1;
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        arguments.push_back(toAnsi(wideArgv[i]));
    // The array and its strings are one block, released once the copies are made. A replacement
    // split must allocate with LocalAlloc too.
    LocalFree(wideArgv);

    // These pointers lead into arguments, which must not grow or change from here until entry
    // returns.
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string &argument : arguments)
        argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return entry(argc, argv.data());
}
