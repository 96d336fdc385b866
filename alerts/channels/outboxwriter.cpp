// SPDX-License-Identifier: MIT
#include "alerts/channels/outboxwriter.h"

#include <QMutexLocker>

// Passes copies of the entries to a worker thread through latest, which the mutex guards: write()
// fills it, writeLatest() empties it and saves. The context object lives in the worker thread, so
// calls invoked on it run there, and errors are sent back the same way.
OutboxWriter::OutboxWriter(const QString &path, QObject *parent)
    : QObject(parent)
    , path(path)
    , context(new QObject)
{
    context->moveToThread(&thread);
    connect(&thread, &QThread::finished, context, &QObject::deleteLater);
    thread.setObjectName(QStringLiteral("outbox writer"));
    thread.start();
}

// Once wait() returns nothing else writes the file, so the last entries can be saved from this
// thread; an error then is not reported.
OutboxWriter::~OutboxWriter()
{
    thread.quit();
    thread.wait();
    // Left by the thread as it ended.
    writeLatest();
}

void OutboxWriter::write(const QVector<Outbox::Entry> &entries)
{
    {
        QMutexLocker lock(&mutex);
        // A filled latest means a call is already queued and will take the newer entries, so a
        // second one is not needed.
        const bool queued = latest.has_value();
        latest = entries;
        if (queued)
            return;
    }
    OutboxWriter *self = this;
    QMetaObject::invokeMethod(context, [self] {
        const std::optional<QString> error = self->writeLatest();
        if (error)
            QMetaObject::invokeMethod(self, [self, message = *error] { emit self->failed(message); });
    });
}

std::optional<QString> OutboxWriter::writeLatest()
{
    Outbox outbox(path);
    {
        // Held only for the copy, so write() does not wait for the disk.
        QMutexLocker lock(&mutex);
        if (!latest)
            return std::nullopt;
        outbox.entries = *latest;
        latest.reset();
    }
    QString error;
    if (outbox.save(&error))
        return std::nullopt;
    return error;
}
