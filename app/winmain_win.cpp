// SPDX-License-Identifier: MIT
// Windows GUI entry: hands the command line to main() as argc/argv.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <vector>

int main(int argc, char *argv[]);

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    wchar_t **wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!wideArgv)
        return -1;

    std::vector<char *> argv;
    argv.reserve(static_cast<size_t>(argc) + 1);
    for (int i = 0; i < argc; ++i) {
        // The size includes the terminating null, since the input length is -1.
        const int size = WideCharToMultiByte(CP_ACP, 0, wideArgv[i], -1, nullptr, 0, nullptr, nullptr);
        char *converted = static_cast<char *>(std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1));
        if (!converted) {
            for (char *argument : argv)
                std::free(argument);
            LocalFree(wideArgv);
            return -1;
        }
        if (size > 0)
            WideCharToMultiByte(CP_ACP, 0, wideArgv[i], -1, converted, size, nullptr, nullptr);
        argv.push_back(converted);
    }
    argv.push_back(nullptr);
    LocalFree(wideArgv);

    const int result = main(argc, argv.data());

    for (char *argument : argv)
        std::free(argument);
    return result;
}
