// SPDX-License-Identifier: MIT
#include "platform/logsink.h"

#include <csignal>

#include <pthread.h>
#include <unistd.h>

#include "platform/eintr.h"

namespace LogSink {

void prepareWriterThread()
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // The kernel sends SIGPIPE for a failed write to the thread that made it, so blocking it in
    // this thread is enough: the write fails with EPIPE instead.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
}

bool write(const char *text, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = retryOnEintr([&] { return ::write(STDERR_FILENO, text, size); });
        if (written <= 0)
            return false;
        // A pipe may take only part of the text; the loop goes on with the rest.
        text += written;
        size -= std::size_t(written);
    }
    return true;
}

} // namespace LogSink
