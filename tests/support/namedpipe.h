// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_NAMEDPIPE_H
#define ZENTIRO_NAMEDPIPE_H

#include <QString>

#include <thread>

// A FIFO made for a test, with a writer waiting at its other end. Code that
// opens it for reading and waits there (as it must not) gets a writer and
// then the end of the file, so the test fails instead of hanging; code that
// refuses it never meets the writer, which the pipe releases as it goes.
class NamedPipe
{
public:
    explicit NamedPipe(const QString &path);
    ~NamedPipe();
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;

    // Whether the system has FIFOs in its file system at all.
    static bool supported();
    bool isValid() const { return made; }
    QString path() const { return fifoPath; }

private:
    QString fifoPath;
    bool made = false;
    std::thread writer;
};

#endif // ZENTIRO_NAMEDPIPE_H
