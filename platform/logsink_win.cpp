// SPDX-License-Identifier: MIT
#include "platform/logsink.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

namespace LogSink {

void prepareWriterThread()
{
}

// A GUI program's lines go to the debugger, as the toolkit sends them, and to
// the standard error handle where the program was given one (a console, a
// redirection, a test run).
bool write(const char *text, std::size_t size)
{
    const int length = int(size);
    const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (wideLength > 0) {
        std::wstring wide(std::size_t(wideLength), L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, text, length, &wide[0], wideLength);
        ::OutputDebugStringW(wide.c_str());
    }
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return true;
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(error, text, DWORD(size), &written, nullptr) || written == 0)
            return false;
        text += written;
        size -= written;
    }
    return true;
}

} // namespace LogSink
