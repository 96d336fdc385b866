// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_OUTBOXWRITER_H
#define ZENTIRO_OUTBOXWRITER_H

#include "alerts/channels/outbox.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>
#include <QVector>

#include <optional>

// Writes the outbox from a thread of its own: replacing a file waits for the
// disk, which the window must not. Only the latest of the entries handed
// over while a write is under way is written next; whatever is still
// unwritten when the writer goes is written then.
class OutboxWriter : public QObject
{
    Q_OBJECT

public:
    explicit OutboxWriter(const QString &path, QObject *parent = nullptr);
    ~OutboxWriter() override;

    void write(const QVector<Outbox::Entry> &entries);

signals:
    // A write failed, with the reason; told in the caller's thread.
    void failed(const QString &error);

private:
    // In the thread: writes what is latest; the error of a failed write.
    std::optional<QString> writeLatest();

    QString path;
    QThread thread;
    QObject *context;
    QMutex mutex;
    std::optional<QVector<Outbox::Entry>> latest;
};

#endif // ZENTIRO_OUTBOXWRITER_H
