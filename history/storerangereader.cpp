// SPDX-License-Identifier: MIT
#include "history/storerangereader.h"

#include "store/sampledatabase.h"

#include <QFile>
#include <QMetaObject>

StoreRangeReader::StoreRangeReader(QObject *parent) : QObject(parent) {}

StoreRangeReader::~StoreRangeReader()
{
    for (std::thread &thread : threads)
        thread.join();
}

void StoreRangeReader::read(const QString &file, const QString &address, qint64 fromMs, qint64 toMs)
{
    const quint64 request = ++generation;
    threads.emplace_back([this, request, file, address, fromMs, toMs] {
        // A connection of this thread's own: SQLite's are not shared.
        QVector<MinuteAggregate> minutes;
        SampleDatabase database;
        if (QFile::exists(file) && database.attach(file))
            minutes = database.aggregates(address, fromMs, toMs);
        QMetaObject::invokeMethod(
            this, [this, request, minutes, fromMs, toMs] { deliver(request, minutes, fromMs, toMs); },
            Qt::QueuedConnection);
    });
}

void StoreRangeReader::deliver(quint64 request, const QVector<MinuteAggregate> &minutes, qint64 fromMs,
                               qint64 toMs)
{
    if (request == generation)
        emit arrived(minutes, fromMs, toMs);
}
