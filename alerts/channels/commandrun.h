// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_COMMANDRUN_H
#define ZENTIRO_COMMANDRUN_H

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>

// Runs a channel's program, without a shell, blocking the calling thread (a
// sender's) until it ends, its time limit passes or abort is set; then it is
// killed.
class CommandRun
{
public:
    struct Result
    {
        bool started = false;
        bool timedOut = false;
        bool crashed = false;
        int exitStatus = -1;
        // The first line it wrote to standard error.
        QString firstErrorLine;
        // Why it could not start.
        QString error;

        bool succeeded() const { return started && !timedOut && !crashed && exitStatus == 0; }
    };

    static Result run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                      const QByteArray &input, int timeLimitMs, const std::atomic<bool> &abort);
};

#endif // ZENTIRO_COMMANDRUN_H
