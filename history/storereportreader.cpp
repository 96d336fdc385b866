// SPDX-License-Identifier: MIT
#include "history/storereportreader.h"

#include "store/sampledatabase.h"

#include <QFile>
#include <QMetaObject>

namespace {
// Builds a period's report on a worker thread and returns it to the reader's own thread. Each read
// takes a new number, and its rows come back as a queued call that is dropped if a later read has
// raised the number. A missing file, a failed attach and a period without minutes all give empty
// rows.
QVector<StoreReport::Row> reportOf(const QString &file, qint64 fromMs, qint64 toMs)
{
    // A connection of this thread's own: SQLite's are not shared.
    QVector<StoreReport::Row> rows;
    SampleDatabase database;
    if (!QFile::exists(file) || !database.attach(file))
        return rows;
    for (const QString &target : database.targets()) {
        // The end is exclusive: for 0 to 60000 the last millisecond asked for is 59999.
        const QVector<MinuteAggregate> minutes = database.aggregates(target, fromMs, toMs - 1);
        if (!minutes.isEmpty())
            rows.append(StoreReport::rowOf(target, minutes));
    }
    StoreReport::sortWorstFirst(rows);
    return rows;
}
} // namespace

StoreReportReader::StoreReportReader(QObject *parent) : QObject(parent) {}

StoreReportReader::~StoreReportReader()
{
    // The threads use this object, and destroying a std::thread not yet joined would end the
    // program.
    for (std::thread &thread : threads)
        thread.join();
}

void StoreReportReader::read(const QString &file, qint64 fromMs, qint64 toMs)
{
    const quint64 request = ++generation;
    threads.emplace_back([this, request, file, fromMs, toMs] {
        const QVector<StoreReport::Row> rows = reportOf(file, fromMs, toMs);
        QMetaObject::invokeMethod(
            this, [this, request, rows] { deliver(request, rows); }, Qt::QueuedConnection);
    });
}

void StoreReportReader::deliver(quint64 request, const QVector<StoreReport::Row> &rows)
{
    if (request == generation)
        emit arrived(rows);
}
