// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SAMPLEDATABASE_H
#define ZENTIRO_SAMPLEDATABASE_H

#include "store/houraggregate.h"
#include "store/hourtable.h"
#include "store/minuteaggregate.h"
#include "store/sqlitestatement.h"
#include "store/storedsample.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

struct sqlite3;

// The store's file: per target and minute one block of samples and one
// aggregate, in SQLite through its C API (WAL, synchronous=NORMAL). A target
// is known by its text exactly as written, so that its history continues
// after a restart. One connection; one thread at a time.
class SampleDatabase
{
public:
    enum class Opened { Ok, Replaced, Failed };

    SampleDatabase() = default;
    ~SampleDatabase();
    SampleDatabase(const SampleDatabase &) = delete;
    SampleDatabase &operator=(const SampleDatabase &) = delete;

    // A file that fails its quick check is moved aside (*movedTo names it)
    // and a new one started: Replaced. Failed with *error set otherwise.
    Opened open(const QString &path, QString *movedTo, QString *error);
    // A second connection to a file open() prepared, for reading.
    bool attach(const QString &path);
    void close();
    bool isOpen() const { return db != nullptr; }

    // Writing: false with errorText() set.
    bool begin();
    bool commit();
    void rollback();
    bool putBlock(const QString &address, qint64 minute, const QByteArray &blob);
    bool putAggregate(const QString &address, qint64 minute, const MinuteAggregate &aggregate);
    // The target's hourly roll-up row made again from the hour's minutes.
    bool rollUpHour(const QString &address, qint64 hour);
    // Raw blocks before one minute go, aggregates before another.
    bool prune(qint64 rawBeforeMinute, qint64 aggregatesBeforeMinute);
    QString errorText() const;

    // Reading.
    QByteArray block(const QString &address, qint64 minute);
    QVector<StoredSample> samples(const QString &address, qint64 fromMs, qint64 toMs);
    QVector<MinuteAggregate> aggregates(const QString &address, qint64 fromMs, qint64 toMs);
    // The hourly roll-up of the hours that touch fromMs..toMs.
    QVector<HourAggregate> hours(const QString &address, qint64 fromMs, qint64 toMs);
    QStringList targets();
    // "ok" for a sound file.
    QString integrityCheck();

private:
    bool openFile(const QString &path);
    bool prepareSchema();
    bool upgradeSchema();
    bool execute(const char *sql);
    QString checkResult(const char *pragma);
    // The target's number, made when make is set; -1 when unknown.
    qint64 targetId(const QString &address, bool make);
    static bool damaged(int code);

    sqlite3 *db = nullptr;
    QHash<QString, qint64> ids;
    SqliteStatement findTarget;
    SqliteStatement addTarget;
    SqliteStatement storeBlock;
    SqliteStatement storeAggregate;
    SqliteStatement readBlock;
    SqliteStatement readBlocks;
    SqliteStatement readAggregates;
    HourTable hourTable;
    int lastCode = 0;
};

#endif // ZENTIRO_SAMPLEDATABASE_H
