// SPDX-License-Identifier: MIT
#include "alerts/channels/commandrun.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {
// How often a waiting run looks at the abort flag.
constexpr int waitSliceMs = 100;
// Bounds the wait for a killed process to end, so the sender's thread is not held without limit.
constexpr int killWaitMs = 5000;

QString firstLine(const QByteArray &output)
{
    const QString text = QString::fromLocal8Bit(output);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return QString();
}
} // namespace

CommandRun::Result CommandRun::run(const QString &program, const QStringList &arguments,
                                   const QProcessEnvironment &environment, const QByteArray &input, int timeLimitMs,
                                   const std::atomic<bool> &abort)
{
    Result result;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    // Discarded, so a talkative program does not fill memory.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted()) {
        result.error = process.errorString();
        return result;
    }
    result.started = true;
    process.write(input);
    // A program that reads its input to the end would otherwise wait for more until its time
    // limit.
    process.closeWriteChannel();
    const QDeadlineTimer deadline(timeLimitMs);
    while (!process.waitForFinished(waitSliceMs)) {
        // waitForFinished() also returns false for a process that has already ended, not just when
        // the slice is over.
        if (process.state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired() || abort.load()) {
            // An abort is reported as a time-out too.
            result.timedOut = true;
            process.kill();
            process.waitForFinished(killWaitMs);
            break;
        }
    }
    result.firstErrorLine = firstLine(process.readAllStandardError());
    // A killed process counts as a crash exit, so a run stopped here is left out.
    result.crashed = !result.timedOut && process.exitStatus() == QProcess::CrashExit;
    result.exitStatus = result.timedOut ? -1 : process.exitCode();
    return result;
}
