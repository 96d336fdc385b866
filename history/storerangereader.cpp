// SPDX-License-Identifier: MIT
#include "history/storerangereader.h"

#include "history/latencyband.h"
#include "store/sampledatabase.h"

#include <QFile>
#include <QMetaObject>

// Runs store queries on worker threads and returns each answer as a function queued to this
// object's thread. launch() numbers every request and drops an answer whose number is no longer
// the latest; read() and readHeat() share that counter, so either one supersedes the other.
// Superseded reads still run to their end.
StoreRangeReader::StoreRangeReader(QObject *parent) : QObject(parent) {}

StoreRangeReader::~StoreRangeReader()
{
    // The threads hold this, and destroying a std::thread that was not joined ends the program.
    for (Job &job : jobs)
        job.thread.join();
}

void StoreRangeReader::reap()
{
    for (auto job = jobs.begin(); job != jobs.end();) {
        if (*job->finished) {
            // finished is set as the thread's last step, so this join hardly waits.
            job->thread.join();
            job = jobs.erase(job);
        } else {
            ++job;
        }
    }
}

void StoreRangeReader::launch(const QString &file, Work work)
{
    reap();
    const quint64 request = ++generation;
    auto finished = std::make_shared<std::atomic_bool>(false);
    std::thread thread([this, request, file, work, finished] {
        // A connection of this thread's own: SQLite's are not shared.
        SampleDatabase database;
        const bool opened = QFile::exists(file) && database.attach(file);
        // The answer is held by the returned function, so the database can close before it runs.
        const std::function<void()> handover = work(opened ? &database : nullptr);
        database.close();
        QMetaObject::invokeMethod(
            this, [this, request, handover] {
                // Runs on this object's thread; as long as requests are made from that thread too,
                // generation needs no lock.
                if (request == generation)
                    handover();
            },
            Qt::QueuedConnection);
        *finished = true;
    });
    jobs.push_back({std::move(thread), finished});
}

void StoreRangeReader::read(const QString &file, const QString &address, qint64 fromMs, qint64 toMs)
{
    launch(file, [this, address, fromMs, toMs](SampleDatabase *database) -> std::function<void()> {
        QVector<MinuteAggregate> minutes;
        if (database && LatencyBand::hourly(toMs - fromMs)) {
            // Far enough for a bucket an hour: a row an hour from the roll-up.
            for (const HourAggregate &hour : database->hours(address, fromMs, toMs))
                minutes.append(hour.total());
        } else if (database) {
            minutes = database->aggregates(address, fromMs, toMs);
        }
        return [this, minutes, fromMs, toMs] { emit arrived(minutes, fromMs, toMs); };
    });
}

void StoreRangeReader::readHeat(const QString &file, const QStringList &addresses, qint64 fromMs,
                                int columns)
{
    launch(file, [this, addresses, fromMs, columns](SampleDatabase *database) -> std::function<void()> {
        StoreHeatGrid grid = StoreHeatGrid::empty(addresses, fromMs, columns);
        // The last millisecond of the last column: 2 columns from 0 end at 119999.
        const qint64 toMs = fromMs + qint64(columns) * MinuteAggregate::minuteMs - 1;
        // Without a database the grid goes out with no samples.
        for (int row = 0; database && row < addresses.size(); ++row)
            grid.fill(row, database->hours(addresses.at(row), fromMs, toMs));
        return [this, grid] { emit heatArrived(grid); };
    });
}
