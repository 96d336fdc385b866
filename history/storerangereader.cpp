// SPDX-License-Identifier: MIT
#include "history/storerangereader.h"

#include "store/sampledatabase.h"

#include <QFile>
#include <QMetaObject>

StoreRangeReader::StoreRangeReader(QObject *parent) : QObject(parent) {}

StoreRangeReader::~StoreRangeReader()
{
    for (Job &job : jobs)
        job.thread.join();
}

void StoreRangeReader::reap()
{
    for (auto job = jobs.begin(); job != jobs.end();) {
        if (*job->finished) {
            job->thread.join();
            job = jobs.erase(job);
        } else {
            ++job;
        }
    }
}

void StoreRangeReader::read(const QString &file, const QString &address, qint64 fromMs, qint64 toMs)
{
    reap();
    const quint64 request = ++generation;
    auto finished = std::make_shared<std::atomic_bool>(false);
    std::thread thread([this, request, file, address, fromMs, toMs, finished] {
        // A connection of this thread's own: SQLite's are not shared.
        QVector<MinuteAggregate> minutes;
        SampleDatabase database;
        if (QFile::exists(file) && database.attach(file))
            minutes = database.aggregates(address, fromMs, toMs);
        QMetaObject::invokeMethod(
            this, [this, request, minutes, fromMs, toMs] { deliver(request, minutes, fromMs, toMs); },
            Qt::QueuedConnection);
        *finished = true;
    });
    jobs.push_back({std::move(thread), finished});
}

void StoreRangeReader::deliver(quint64 request, const QVector<MinuteAggregate> &minutes, qint64 fromMs,
                               qint64 toMs)
{
    if (request == generation)
        emit arrived(minutes, fromMs, toMs);
}
