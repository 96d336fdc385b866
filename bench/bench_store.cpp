// SPDX-License-Identifier: MIT
// What the sample store costs: bytes a sample on disk at 255 targets over a
// synthetic day, the time a result adds on the GUI thread, and a 30-day
// query of one target and a 7-day heat map's query of 255 targets from a
// cold connection. Usage: zentiro_bench_store FOLDER
#include "core/monitoringcore.h"
#include "store/sampledatabase.h"
#include "store/samplestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>

#include <sqlite3.h>

namespace {
constexpr int targets = 255;
constexpr qint64 secondMs = 1000;
constexpr qint64 minuteMs = 60 * secondMs;
constexpr qint64 dayMs = 24 * 60 * minuteMs;
constexpr qint64 startMs = 1700000040000;
constexpr int resultsTimed = 255 * 400;
constexpr double lossChance = 0.005;

QString address(int index)
{
    return QStringLiteral("10.0.%1.%2").arg(index / 250).arg(index % 250 + 1);
}

// A LAN target: round trips wandering about 300 µs, now and then one lost.
class Target
{
public:
    explicit Target(quint32 seed) : random(seed) {}
    qint64 next()
    {
        if (random.generateDouble() < lossChance)
            return -1;
        level = qBound(80.0, level + random.bounded(41) - 20, 2000.0);
        return qint64(level) + random.bounded(60);
    }
    qint64 jitterMs() { return random.bounded(7) - 3; }

private:
    QRandomGenerator random;
    double level = 300;
};

qint64 folderBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

// Seconds of samples of every target, flushed every flushEvery seconds.
qint64 writeSeconds(SampleStore &store, QVector<Target> &sources, qint64 fromMs, int seconds,
                    int flushEvery)
{
    for (int second = 0; second < seconds; ++second) {
        for (int index = 0; index < targets; ++index) {
            Target &source = sources[index];
            store.add(address(index), fromMs + second * secondMs + source.jitterMs(), source.next());
        }
        if ((second + 1) % flushEvery == 0)
            store.flush();
    }
    store.flush();
    return qint64(seconds) * targets;
}

void checkpoint(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Pages per table, where SQLite was built with its dbstat table.
QString tableBytes(const QString &path, qint64 samples)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt *statement = nullptr;
    QString text;
    if (sqlite3_prepare_v2(db, "SELECT name, SUM(pgsize) FROM dbstat GROUP BY name", -1, &statement, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const qint64 bytes = sqlite3_column_int64(statement, 1);
            text += QStringLiteral("  %1: %2 bytes, %3 a sample\n")
                        .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))))
                        .arg(bytes)
                        .arg(double(bytes) / double(samples), 0, 'f', 2);
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return text;
}

void bytesPerSample(const QString &folder, int flushEvery, int seconds, QTextStream &out)
{
    QDir(folder).removeRecursively();
    QVector<Target> sources;
    for (int index = 0; index < targets; ++index)
        sources.append(Target(quint32(index + 1)));
    qint64 samples = 0;
    {
        SampleStore store({folder});
        samples = writeSeconds(store, sources, startMs, seconds, flushEvery);
    }
    checkpoint(SampleStore::fileName(folder));
    const qint64 bytes = folderBytes(folder);
    out << QStringLiteral("%1 samples, written every %2 s: %3 bytes, %4 bytes a sample (raw and aggregates)\n")
               .arg(samples).arg(flushEvery).arg(bytes).arg(double(bytes) / double(samples), 0, 'f', 2)
        << tableBytes(SampleStore::fileName(folder), samples);
}

// The GUI thread's time for results with and without a store.
double resultNanos(MonitoringCore &core)
{
    QStringList addresses;
    for (int index = 0; index < targets; ++index)
        addresses.append(address(index));
    core.setTargets(addresses);
    core.probingStarted();
    QVector<Target> sources;
    for (int index = 0; index < targets; ++index)
        sources.append(Target(quint32(index + 7)));
    // A second's results at a time, as probing brings them; the writer
    // takes each second's before the next (not timed).
    qint64 nanos = 0;
    QElapsedTimer timer;
    for (int result = 0; result < resultsTimed; result += targets) {
        timer.start();
        for (int index = 0; index < targets; ++index) {
            const qint64 micros = sources[index].next();
            core.measured(address(index), micros, false);
            core.result(address(index), micros < 0 ? -1 : int(micros / 1000));
        }
        nanos += timer.nsecsElapsed();
        if (core.sampleStore())
            core.sampleStore()->flush();
    }
    return double(nanos) / resultsTimed;
}

void guiCost(const QString &folder, QTextStream &out)
{
    QDir(folder).removeRecursively();
    // Each twice, alternating, so that neither gains from going first.
    double plain = 0;
    double stored = 0;
    for (int round = 0; round < 2; ++round) {
        MonitoringCore without;
        plain += resultNanos(without) / 2;
        MonitoringCore with;
        with.setStore(folder, SampleStore::defaultRawDays);
        stored += resultNanos(with) / 2;
    }
    out << QStringLiteral("a result on the GUI thread: %1 ns without the store, %2 ns with it (%3 % added)\n")
               .arg(plain, 0, 'f', 0).arg(stored, 0, 'f', 0).arg((stored - plain) * 100 / plain, 0, 'f', 1);
}

// Aggregates of 255 targets for 7 days and of one target for 30, put
// straight into the file.
void fillAggregates(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    SampleDatabase database;
    QString movedTo;
    QString error;
    database.open(SampleStore::fileName(folder), &movedTo, &error);
    Target source(3);
    for (int index = 0; index < targets; ++index) {
        const int days = index == 0 ? 30 : 7;
        database.begin();
        for (qint64 minute = 0; minute < days * dayMs / minuteMs; ++minute) {
            QVector<StoredSample> samples;
            for (int second = 0; second < 60; ++second)
                samples.append({startMs + minute * minuteMs + second * secondMs, source.next()});
            database.putAggregate(address(index), startMs / minuteMs + minute,
                                  MinuteAggregate::of(startMs + minute * minuteMs, samples));
        }
        database.commit();
    }
}

void queries(const QString &folder, QTextStream &out)
{
    fillAggregates(folder);
    checkpoint(SampleStore::fileName(folder));
    QElapsedTimer timer;
    {
        timer.start();
        SampleStore store({folder});
        const int minutes = store.aggregates(address(0), startMs, startMs + 30 * dayMs).size();
        out << QStringLiteral("30 days of one target, cold: %1 minutes in %2 ms\n")
                   .arg(minutes).arg(timer.elapsed());
    }
    timer.restart();
    SampleStore store({folder});
    qint64 minutes = 0;
    for (int index = 0; index < targets; ++index)
        minutes += store.aggregates(address(index), startMs, startMs + 7 * dayMs).size();
    out << QStringLiteral("7 days of 255 targets, cold: %1 minutes in %2 ms\n").arg(minutes).arg(timer.elapsed());
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    if (argc < 2 || argc > 3) {
        out << "usage: zentiro_bench_store FOLDER [bytes|gui|queries] (FOLDER's contents are replaced)\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString part = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    out << "SQLite " << sqlite3_libversion() << "\n";
    if (part.isEmpty() || part == QLatin1String("bytes")) {
        bytesPerSample(folder, 1, 3600, out);
        out.flush();
        bytesPerSample(folder, 60, 24 * 3600, out);
        out.flush();
    }
    if (part.isEmpty() || part == QLatin1String("gui")) {
        guiCost(folder, out);
        out.flush();
    }
    if (part.isEmpty() || part == QLatin1String("queries"))
        queries(folder, out);
    return 0;
}
