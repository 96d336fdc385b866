// SPDX-License-Identifier: MIT
#include "store/samplestore.h"

#include "store/samplewriter.h"

#include <QDir>
#include <QFile>

#include <chrono>

namespace {
// Takes samples from callers through an in-memory queue and has one writer thread put them in the
// database. Under the mutex, add() queues a target number with its sample; run() swaps the queue
// out under the same mutex, then writes with it released, so callers don't wait for the disk.
// flush() and the destructor wake the thread early through the requested counter and the stopping
// flag. Reads use a separate connection, opened when first needed, and so see only what has been
// committed.
constexpr qint64 dayMs = 24LL * 60 * 60 * 1000;
const QString storeFile = QStringLiteral("zentiro-samples.sqlite");
} // namespace

SampleStore::SampleStore(const Options &options, QObject *parent)
    : QObject(parent), options(options)
{
    // happened() is emitted on the writer thread; a queued connection to a receiver on another
    // thread must copy the event, which needs its type registered.
    qRegisterMetaType<SampleStore::Event>("SampleStore::Event");
}

void SampleStore::start()
{
    if (!writer.joinable())
        writer = std::thread([this] { run(); });
}

SampleStore::~SampleStore()
{
    {
        // The flag changes under the mutex so that the writer cannot test it, miss the change and
        // then sleep through the notification.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // The writer uses the members, so it must have ended before they are destroyed.
    if (writer.joinable())
        writer.join();
}

QString SampleStore::fileName(const QString &folder)
{
    return QDir(folder).filePath(storeFile);
}

QString SampleStore::path() const
{
    return fileName(options.folder);
}

void SampleStore::add(const QString &address, qint64 timeMs, qint64 micros)
{
    add(targetNumber(address), timeMs, micros);
}

int SampleStore::targetNumber(const QString &address)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto known = numbers.constFind(address);
    if (known != numbers.constEnd())
        return *known;
    // A target's number is its index in the list: the first address gets 0, the second 1.
    numbered.append(address);
    numbers.insert(address, numbered.size() - 1);
    return numbered.size() - 1;
}

void SampleStore::add(int target, qint64 timeMs, qint64 micros)
{
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back({target, {timeMs, micros}});
}

bool SampleStore::flush()
{
    // Without a running writer the wait below would never end.
    start();
    std::unique_lock<std::mutex> lock(mutex);
    // If this makes the count 5, a write that began with 4 does not satisfy the wait, as it may
    // have missed samples queued since.
    const quint64 wanted = ++requested;
    wake.notify_all();
    done.wait(lock, [&] { return attempted >= wanted; });
    return lastWriteOk;
}

bool SampleStore::openDatabase()
{
    QDir().mkpath(options.folder);
    QString movedTo;
    QString error;
    switch (database.open(path(), &movedTo, &error)) {
    case SampleDatabase::Opened::Ok:
        return true;
    case SampleDatabase::Opened::Replaced:
        emit happened(Event::Replaced, movedTo);
        return true;
    case SampleDatabase::Opened::Failed:
        break;
    }
    emit happened(Event::Failed, error);
    return false;
}

// Wakes once a second, or at once for a flush or the end, and writes what
// came meanwhile. Without a file the samples are only counted as written.
void SampleStore::run()
{
    const bool opened = openDatabase();
    SampleWriter sampleWriter(database, {qint64(options.rawDays) * dayMs,
                                         qint64(options.aggregateDays) * dayMs});
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        due += std::chrono::milliseconds(writeIntervalMs);
        // The deadline is absolute, so the time a write takes is not added to the interval.
        wake.wait_until(lock, due, [&] { return stopping || requested > attempted; });
        // Read under the same lock as the swap below, so the last round still writes everything
        // queued before the end.
        const bool last = stopping;
        const quint64 generation = requested;
        std::vector<Queued> batch;
        batch.swap(queue);
        // The next second's results fit without growing.
        queue.reserve(batch.size());
        // Taken together with the batch, so each number in it has its text here; the list is
        // implicitly shared, which makes the copy cheap.
        const QStringList names = numbered;
        lock.unlock();
        if (opened)
            writeBatch(sampleWriter, batch, names);
        lock.lock();
        // Samples kept from an earlier failed write count too. Without an open file this is false,
        // yet attempted still moves on and releases flush().
        lastWriteOk = opened && sampleWriter.pendingSamples() == 0;
        attempted = generation;
        done.notify_all();
        if (last)
            break;
        // After a write that overran, waiting starts afresh: due at 10.0 s but finished at 12.5 s,
        // the next is at 13.5 s, without a burst to catch up.
        due = qMax(due, std::chrono::steady_clock::now());
    }
}

void SampleStore::writeBatch(SampleWriter &sampleWriter, const std::vector<Queued> &batch,
                             const QStringList &names)
{
    for (const Queued &queued : batch)
        sampleWriter.add(names.at(queued.target), queued.sample);
    switch (sampleWriter.write()) {
    case SampleWriter::Outcome::Nothing:
        return;
    case SampleWriter::Outcome::Written:
        if (paused) {
            paused = false;
            emit happened(Event::Resumed, QString());
        }
        emit written();
        return;
    case SampleWriter::Outcome::Failed:
        break;
    }
    // Told once; the samples wait in memory and the next second tries again.
    if (!paused) {
        paused = true;
        emit happened(Event::Paused, database.errorText());
    }
}

SampleDatabase *SampleStore::reader()
{
    // A failed attempt leaves the pointer empty, so a read before the file exists returns nothing
    // and the next read tries again.
    if (!readConnection) {
        readConnection = std::make_unique<SampleDatabase>();
        if (!QFile::exists(path()) || !readConnection->attach(path()))
            readConnection.reset();
    }
    return readConnection.get();
}

QVector<StoredSample> SampleStore::samples(const QString &address, qint64 fromMs, qint64 toMs)
{
    SampleDatabase *database = reader();
    return database ? database->samples(address, fromMs, toMs) : QVector<StoredSample>();
}

QVector<MinuteAggregate> SampleStore::aggregates(const QString &address, qint64 fromMs,
                                                 qint64 toMs)
{
    SampleDatabase *database = reader();
    return database ? database->aggregates(address, fromMs, toMs) : QVector<MinuteAggregate>();
}

QVector<HourAggregate> SampleStore::hours(const QString &address, qint64 fromMs, qint64 toMs)
{
    SampleDatabase *database = reader();
    return database ? database->hours(address, fromMs, toMs) : QVector<HourAggregate>();
}

QStringList SampleStore::targets()
{
    SampleDatabase *database = reader();
    return database ? database->targets() : QStringList();
}
