// SPDX-License-Identifier: MIT
// What the sample store costs: bytes a sample on disk at 255 targets over a
// synthetic day, the time a result adds on the GUI thread, and a 30-day
// query of one target and a 7-day heat map of 255 targets, each in a fresh
// process on a new connection. Usage: zentiro_bench_store FOLDER [part]
#include "core/monitoringcore.h"
#include "history/heatcells.h"
#include "history/latencyband.h"
#include "history/storeheatgrid.h"
#include "history/storeheatview.h"
#include "store/sampledatabase.h"
#include "store/samplestore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
constexpr int targets = 255;
// What a heat map window's scroll area shows of the map.
const QSize shownPart(1280, 800);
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

// The writer thread's time for a second of 255 targets late in an hour, when
// each target's hour is rolled up again from 59 minutes and more.
void writerCost(const QString &folder, QTextStream &out)
{
    constexpr int secondsTimed = 60;
    QDir(folder).removeRecursively();
    QVector<Target> sources;
    for (int index = 0; index < targets; ++index)
        sources.append(Target(quint32(index + 11)));
    SampleStore store({folder});
    const qint64 hourStartMs = startMs / (60 * minuteMs) * (60 * minuteMs);
    writeSeconds(store, sources, hourStartMs, 59 * 60, 60);
    QElapsedTimer timer;
    timer.start();
    writeSeconds(store, sources, hourStartMs + 59 * minuteMs, secondsTimed, 1);
    out << QStringLiteral("a second of 255 targets written with its roll-up, in the hour's last minute: %1 ms\n")
               .arg(double(timer.elapsed()) / secondsTimed, 0, 'f', 1);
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
    std::vector<std::shared_ptr<MeasureQueue>> measures;
    for (int index = 0; index < targets; ++index) {
        sources.append(Target(quint32(index + 7)));
        measures.push_back(std::make_shared<MeasureQueue>());
        core.takeMeasuresFrom(address(index), measures.back());
    }
    // A second's results at a time, as probing brings them; the writer
    // takes each second's before the next (not timed).
    qint64 nanos = 0;
    QElapsedTimer timer;
    for (int result = 0; result < resultsTimed; result += targets) {
        timer.start();
        for (int index = 0; index < targets; ++index) {
            const qint64 micros = sources[index].next();
            measures[std::size_t(index)]->put({micros, micros < 0});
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
// straight into the file with their hourly roll-up.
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
        const qint64 firstHour = HourAggregate::hourOf(startMs);
        for (qint64 hour = firstHour; hour <= HourAggregate::hourOf(startMs + days * dayMs - 1); ++hour)
            database.rollUpHour(address(index), hour);
        database.commit();
    }
}

// Each query in a process of its own, just started, on a new connection:
// nothing of the file is in this process's memory (the system's page cache
// may hold it; emptying that needs root).
void coldQuery(const QString &folder, const QString &query, QTextStream &out)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {folder, query});
    child.waitForFinished(-1);
    out << child.readAllStandardOutput();
    out.flush();
}

void queries(const QString &folder, QTextStream &out)
{
    fillAggregates(folder);
    checkpoint(SampleStore::fileName(folder));
    out << QStringLiteral("file with 30 days of one target and 7 days of 255: %1 bytes\n")
               .arg(folderBytes(folder));
    out.flush();
    for (const char *query : {"month-minutes", "month-hours", "week-heat"})
        coldQuery(folder, QString::fromLatin1(query), out);
}

// 30 days of one target as the history window's band: from the minute
// aggregates in 30-minute buckets, or from the hourly roll-up, one an hour.
int monthBand(const QString &folder, bool hours, QTextStream &out)
{
    QElapsedTimer timer;
    timer.start();
    SampleDatabase database;
    database.attach(SampleStore::fileName(folder));
    const qint64 toMs = startMs + 30 * dayMs - 1;
    QVector<LatencyBand> bands;
    if (hours) {
        QVector<MinuteAggregate> totals;
        for (const HourAggregate &hour : database.hours(address(0), startMs, toMs))
            totals.append(hour.total());
        bands = LatencyBand::of(totals, startMs, HourAggregate::hourMs);
    } else {
        // As the window did before the roll-up: 30 minutes a bucket.
        bands = LatencyBand::of(database.aggregates(address(0), startMs, toMs), startMs, 30 * minuteMs);
    }
    out << QStringLiteral("30 days of one target from the %1, cold: %2 band points in %3 ms\n")
               .arg(hours ? QStringLiteral("hourly roll-up") : QStringLiteral("minute aggregates"))
               .arg(bands.size()).arg(timer.elapsed());
    return 0;
}

// The 7-day heat map's cells of 255 targets, one a minute.
int weekHeat(const QString &folder, QTextStream &out)
{
    QElapsedTimer timer;
    timer.start();
    SampleDatabase database;
    database.attach(SampleStore::fileName(folder));
    QStringList rows;
    for (int index = 0; index < targets; ++index)
        rows.append(address(index));
    constexpr int weekMinutes = 7 * 24 * 60;
    StoreHeatGrid grid = StoreHeatGrid::empty(rows, startMs, weekMinutes);
    for (int row = 0; row < rows.size(); ++row)
        grid.fill(row, database.hours(rows.at(row), startMs, startMs + 7 * dayMs - 1));
    const auto filled = std::count_if(grid.cells.cbegin(), grid.cells.cend(),
                                      [](int cell) { return cell != HeatCells::noSample; });
    out << QStringLiteral("7-day heat map of 255 targets from the hourly roll-up, cold: "
                          "%1 cells (%2 with data) in %3 ms\n")
               .arg(grid.cells.size()).arg(filled).arg(timer.elapsed());
    // What the window's thread adds: the cells coloured, then the part a
    // scroll area shows drawn once.
    StoreHeatView view;
    // Fonts are loaded by then in a window that shows text already.
    view.fontMetrics().horizontalAdvance(rows.constFirst());
    QElapsedTimer drawing;
    drawing.start();
    view.setGrid(grid);
    const qint64 colouredMs = drawing.elapsed();
    view.grab(QRect(QPoint(0, 0), shownPart));
    out << QStringLiteral("  then on the window's thread: coloured in %1 ms, a 1280 x 800 part drawn in %2 ms;"
                          " %3 ms in all\n")
               .arg(colouredMs).arg(drawing.elapsed() - colouredMs).arg(timer.elapsed());
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    // The heat map is drawn as the window would, offscreen.
    const bool drawing = argc == 3 && qstrcmp(argv[2], "week-heat") == 0;
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application = drawing
        ? std::make_unique<QApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    if (argc < 2 || argc > 3) {
        out << "usage: zentiro_bench_store FOLDER [bytes|writer|gui|queries] (FOLDER's contents are replaced)\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString part = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (part == QLatin1String("month-minutes") || part == QLatin1String("month-hours"))
        return monthBand(folder, part == QLatin1String("month-hours"), out);
    if (part == QLatin1String("week-heat"))
        return weekHeat(folder, out);
    out << "SQLite " << sqlite3_libversion() << "\n";
    if (part.isEmpty() || part == QLatin1String("bytes")) {
        bytesPerSample(folder, 1, 3600, out);
        out.flush();
        bytesPerSample(folder, 60, 24 * 3600, out);
        out.flush();
    }
    if (part.isEmpty() || part == QLatin1String("writer")) {
        writerCost(folder, out);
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
