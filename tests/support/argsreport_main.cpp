// SPDX-License-Identifier: MIT
// Started by tst_commandline through the program's own GUI entry: writes
// the arguments main() got, each as hexadecimal bytes on a line of its own,
// into the file named by the first argument, and returns argc.
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2 || argv[argc] != nullptr)
        return -2;
    std::FILE *out = std::fopen(argv[1], "w");
    if (!out)
        return -3;
    for (int i = 0; i < argc; ++i) {
        for (const char *byte = argv[i]; *byte; ++byte)
            std::fprintf(out, "%02x", unsigned(static_cast<unsigned char>(*byte)));
        std::fprintf(out, "\n");
    }
    std::fclose(out);
    return argc;
}
