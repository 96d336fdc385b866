// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SAMPLESTORE_H
#define ZENTIRO_SAMPLESTORE_H

#include "store/minuteaggregate.h"
#include "store/sampledatabase.h"
#include "store/storedsample.h"

#include <QObject>
#include <QString>
#include <QHash>
#include <QStringList>
#include <QVector>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SampleWriter;

// Every result kept on disk in a folder: add() only queues it, a thread of
// its own writes what came once a second in one transaction, so probing and
// the window never wait for the disk. A kill loses at most the last two
// seconds. Reads go through a connection of the reading thread.
class SampleStore : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultRawDays = 14;
    static constexpr int defaultAggregateDays = 365;
    static constexpr int writeIntervalMs = 1000;

    struct Options
    {
        QString folder;
        int rawDays = defaultRawDays;
        int aggregateDays = defaultAggregateDays;
    };

    // What the user is told, once each time it happens.
    enum class Event { Replaced, Paused, Resumed, Failed };
    Q_ENUM(Event)

    explicit SampleStore(const Options &options, QObject *parent = nullptr);
    // Writes what is left before it goes.
    ~SampleStore() override;
    // Opens the file and starts writing, on the writer thread; connect to
    // happened() first. Samples added before wait for it.
    void start();

    static QString fileName(const QString &folder);
    QString path() const;

    // micros negative for a lost reply. Safe from any thread.
    void add(const QString &address, qint64 timeMs, qint64 micros);
    // The same for a target numbered once by targetNumber(): the queue then
    // holds no text, so the results' thread shares nothing with the writer's.
    int targetNumber(const QString &address);
    void add(int target, qint64 timeMs, qint64 micros);
    // Waits for a write of everything added so far: true once on disk.
    bool flush();

    QVector<StoredSample> samples(const QString &address, qint64 fromMs, qint64 toMs);
    QVector<MinuteAggregate> aggregates(const QString &address, qint64 fromMs, qint64 toMs);
    QVector<HourAggregate> hours(const QString &address, qint64 fromMs, qint64 toMs);
    // Every target the file has samples of, in the order they came.
    QStringList targets();

signals:
    // detail: the file moved aside, or the system's reason.
    void happened(SampleStore::Event event, const QString &detail);
    // A transaction reached the disk.
    void written();

private:
    struct Queued
    {
        int target;
        StoredSample sample;
    };

    void run();
    bool openDatabase();
    void writeBatch(SampleWriter &writer, const std::vector<Queued> &batch, const QStringList &names);
    SampleDatabase *reader();

    const Options options;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<Queued> queue;
    // Target numbers' texts; only ever grows, read by the writer under the mutex.
    QStringList numbered;
    QHash<QString, int> numbers;
    quint64 requested = 0;
    quint64 attempted = 0;
    bool lastWriteOk = true;
    bool stopping = false;
    bool paused = false;
    SampleDatabase database;
    std::unique_ptr<SampleDatabase> readConnection;
    std::thread writer;
};

#endif // ZENTIRO_SAMPLESTORE_H
