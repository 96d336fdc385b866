// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HOURTABLE_H
#define ZENTIRO_HOURTABLE_H

#include "store/houraggregate.h"
#include "store/sqlitestatement.h"

#include <QVector>

struct sqlite3;

// The store's hourly roll-up of the minute aggregates: one row per target
// and hour, made again from that hour's minutes whenever one of them is
// written, in the same transaction. Part of a SampleDatabase's connection.
class HourTable
{
public:
    // The roll-up's table, for the file's schema.
    static const char *const schema;

    // The SQLite result code.
    int prepare(sqlite3 *db);
    void finalize();

    // Makes the target's row of an hour again from its minutes: SQLITE_DONE.
    int rebuild(qint64 target, qint64 hour);
    // Every row again from all minutes, for a file made before the roll-up.
    int rebuildAll();
    int prune(qint64 beforeMinute);
    QVector<HourAggregate> read(qint64 target, qint64 fromHour, qint64 toHour);

private:
    int put(qint64 target, const HourAggregate &hour);
    static MinuteAggregate minuteFrom(const SqliteStatement &row, int firstColumn);

    sqlite3 *db = nullptr;
    SqliteStatement minutesOfHour;
    SqliteStatement store;
    SqliteStatement readHours;
};

#endif // ZENTIRO_HOURTABLE_H
