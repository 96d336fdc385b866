// SPDX-License-Identifier: MIT
#include "support/messagecapture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace {
// Diverts debug messages into one process-wide list while a capture lives, and hands the other
// types to the handler installed before it. The mutex guards the list alone, as messages may come
// from several threads. Captures share that list: making a new one empties it.
QMutex captureMutex;
QStringList capturedLines;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg) {
        QMutexLocker locker(&captureMutex);
        capturedLines.append(message);
    } else if (previousHandler) {
        previousHandler(type, context, message);
    }
}
} // namespace

MessageCapture::MessageCapture()
{
    clear();
    previousHandler = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QStringList MessageCapture::lines() const
{
    QMutexLocker locker(&captureMutex);
    return capturedLines;
}

QStringList MessageCapture::linesStartingWith(const QString &prefix) const
{
    QStringList matching;
    // lines() hands over a copy, so the lock is not held while filtering.
    for (const QString &line : lines()) {
        if (line.startsWith(prefix))
            matching.append(line);
    }
    return matching;
}

void MessageCapture::clear()
{
    QMutexLocker locker(&captureMutex);
    capturedLines.clear();
}
