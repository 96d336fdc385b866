// SPDX-License-Identifier: MIT
#include "store/hourtable.h"

#include <sqlite3.h>

namespace {
// Condenses the rows of the minutes table into one row per target and hour, and reads those rows
// back. rebuild() does it for one hour and rebuildAll() for the whole table; both gather minutes
// in an HourAggregate and hand it to put(). prepare() has to succeed before any of this, and its
// three statements serve until finalize(). The writing calls return a SQLite code, with
// SQLITE_DONE for success, while read() returns just the hours it got.
constexpr qint64 minutesPerHour = HourAggregate::minutesPerHour;
// Tells rebuildAll() that no row has been met yet, so no stored target may have this id.
constexpr qint64 noTarget = -1;
} // namespace

const char *const HourTable::schema =
    "CREATE TABLE IF NOT EXISTS hours(target INTEGER NOT NULL, hour INTEGER NOT NULL,"
    " sent INTEGER NOT NULL, lost INTEGER NOT NULL, min INTEGER NOT NULL, max INTEGER NOT NULL,"
    " sum INTEGER NOT NULL, cells BLOB NOT NULL, PRIMARY KEY(target, hour)) WITHOUT ROWID;";

// The minutes and hours tables must exist by now, since SQLite looks tables up when it prepares a
// statement.
int HourTable::prepare(sqlite3 *connection)
{
    db = connection;
    const int codes[] = {
        minutesOfHour.prepare(db, "SELECT minute, sent, lost, min, max, sum FROM minutes"
                                  " WHERE target=? AND minute>=? AND minute<?"),
        store.prepare(db, "INSERT OR REPLACE INTO hours VALUES(?,?,?,?,?,?,?,?)"),
        readHours.prepare(db, "SELECT hour, sent, lost, min, max, sum, cells FROM hours"
                              " WHERE target=? AND hour>=? AND hour<=? ORDER BY hour"),
    };
    for (int code : codes) {
        if (code != SQLITE_OK)
            return code;
    }
    return SQLITE_OK;
}

// Has to run before the connection is closed: sqlite3_close refuses while statements are still
// open.
void HourTable::finalize()
{
    for (SqliteStatement *statement : {&minutesOfHour, &store, &readHours})
        statement->finalize();
    db = nullptr;
}

// Expects minute, sent, lost, min, max and sum side by side from firstColumn on: rebuild() passes
// 0, rebuildAll() 1 because the target comes first there. The sketch stays empty, as an hour does
// not use it.
MinuteAggregate HourTable::minuteFrom(const SqliteStatement &row, int firstColumn)
{
    MinuteAggregate minute;
    minute.startMs = row.integer(firstColumn) * MinuteAggregate::minuteMs;
    minute.sent = row.integer(firstColumn + 1);
    minute.lost = row.integer(firstColumn + 2);
    minute.minMicros = row.integer(firstColumn + 3);
    minute.maxMicros = row.integer(firstColumn + 4);
    minute.sumMicros = row.integer(firstColumn + 5);
    return minute;
}

int HourTable::rebuild(qint64 target, qint64 hour)
{
    HourAggregate rolled;
    rolled.startMs = hour * HourAggregate::hourMs;
    minutesOfHour.bind(1, target);
    minutesOfHour.bind(2, hour * minutesPerHour);
    // The upper bound is exclusive: hour 2 takes minutes 120 to 179.
    minutesOfHour.bind(3, (hour + 1) * minutesPerHour);
    int code = SQLITE_OK;
    while ((code = minutesOfHour.step()) == SQLITE_ROW)
        rolled.add(minuteFrom(minutesOfHour, 0));
    // The statement must be reset before it can be bound for the next hour; code already holds how
    // the stepping ended. An hour without minutes still gets a row, with zero counts and -1 as
    // extremes.
    minutesOfHour.reset();
    return code == SQLITE_DONE ? put(target, rolled) : code;
}

// One pass over the minutes in key order, an hour's row put as it ends.
int HourTable::rebuildAll()
{
    SqliteStatement all;
    int code = all.prepare(db, "SELECT target, minute, sent, lost, min, max, sum FROM minutes"
                               " ORDER BY target, minute");
    if (code != SQLITE_OK)
        return code;
    qint64 target = noTarget;
    HourAggregate rolled;
    while ((code = all.step()) == SQLITE_ROW) {
        const MinuteAggregate minute = minuteFrom(all, 1);
        const qint64 hourStartMs = HourAggregate::hourOf(minute.startMs) * HourAggregate::hourMs;
        // Rows come sorted by target and minute, so a change in either target or hour means that
        // the gathered hour is complete.
        if (all.integer(0) != target || hourStartMs != rolled.startMs) {
            if (target != noTarget && (code = put(target, rolled)) != SQLITE_DONE)
                return code;
            target = all.integer(0);
            rolled = HourAggregate();
            rolled.startMs = hourStartMs;
        }
        rolled.add(minute);
    }
    if (code != SQLITE_DONE)
        return code;
    // The last hour has no following row to trigger its put, so it is written here. An empty table
    // counts as success.
    return target == noTarget ? SQLITE_DONE : put(target, rolled);
}

int HourTable::put(qint64 target, const HourAggregate &hour)
{
    // The insert names no columns, so this order must match the hours table: seven numbers, then
    // the cells as the eighth value.
    const qint64 values[] = {target, HourAggregate::hourOf(hour.startMs), hour.sent, hour.lost,
                             hour.minMicros, hour.maxMicros, hour.sumMicros};
    int index = 1;
    for (qint64 value : values)
        store.bind(index++, value);
    store.bind(index, hour.encodeCells());
    return store.run();
}

// Hours go once all their minutes have.
int HourTable::prune(qint64 beforeMinute)
{
    SqliteStatement drop;
    const int code = drop.prepare(db, "DELETE FROM hours WHERE hour<?");
    if (code != SQLITE_OK)
        return code;
    // Rounding down spares an hour that is only partly past: with beforeMinute 130 the limit is
    // hour 2, so hours 0 and 1 go and hour 2 stays for its minutes from 130 on.
    drop.bind(1, HourAggregate::hourOf(beforeMinute * MinuteAggregate::minuteMs));
    return drop.run();
}

// Both ends are inclusive, and hours without a row are simply absent from the result.
QVector<HourAggregate> HourTable::read(qint64 target, qint64 fromHour, qint64 toHour)
{
    QVector<HourAggregate> found;
    readHours.bind(1, target);
    readHours.bind(2, fromHour);
    readHours.bind(3, toHour);
    while (readHours.step() == SQLITE_ROW) {
        HourAggregate hour;
        hour.startMs = readHours.integer(0) * HourAggregate::hourMs;
        hour.sent = readHours.integer(1);
        hour.lost = readHours.integer(2);
        hour.minMicros = readHours.integer(3);
        hour.maxMicros = readHours.integer(4);
        hour.sumMicros = readHours.integer(5);
        // A damaged blob only empties the cells; the hour is still returned with the totals from
        // its columns.
        hour.decodeCells(readHours.blob(6));
        found.append(hour);
    }
    readHours.reset();
    return found;
}
