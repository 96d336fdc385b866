// SPDX-License-Identifier: MIT
// Windows has named pipes, but not as files in a folder: nothing to make.
#include "support/namedpipe.h"

bool NamedPipe::supported()
{
    return false;
}

NamedPipe::NamedPipe(const QString &path) : fifoPath(path) {}

NamedPipe::~NamedPipe() = default;
