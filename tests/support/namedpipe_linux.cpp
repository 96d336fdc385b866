// SPDX-License-Identifier: MIT
#include "support/namedpipe.h"

#include "platform/eintr.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr mode_t fifoMode = 0600;
} // namespace

bool NamedPipe::supported()
{
    return true;
}

NamedPipe::NamedPipe(const QString &path) : fifoPath(path)
{
    const QByteArray name = QFile::encodeName(path);
    made = ::mkfifo(name.constData(), fifoMode) == 0;
    if (!made)
        return;
    writer = std::thread([name] {
        // Waits for any reader, then closes: that reader reads an empty file.
        const int handle = retryOnEintr([&name] { return ::open(name.constData(), O_WRONLY | O_CLOEXEC); });
        if (handle >= 0)
            ::close(handle);
    });
}

NamedPipe::~NamedPipe()
{
    if (!made)
        return;
    // A reader that never waits releases the writer, whether it still waits or not.
    const QByteArray name = QFile::encodeName(fifoPath);
    const int handle = retryOnEintr(
        [&name] { return ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    writer.join();
    if (handle >= 0)
        ::close(handle);
    ::unlink(name.constData());
}
