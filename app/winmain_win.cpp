// SPDX-License-Identifier: MIT
// Windows GUI entry: hands the command line to main() as argc/argv.
#include <windows.h>

#include "app/commandline_win.h"

int main(int argc, char *argv[]);

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return runWithCommandLine(GetCommandLineW(), &main);
}
