// SPDX-License-Identifier: MIT
#include "store/sampledatabase.h"

#include "store/sampleblock.h"

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

namespace {
// Keeps per-target data in a SQLite file: sample blobs and aggregates by minute, and hourly rows
// through hourTable. open() or attach() has to succeed first; they create the tables and prepare
// the statements that serve until close(). targetId() turns an address into the row id used as
// key, adding unknown ones for writers but not for readers. Writers start no transaction
// themselves, so callers group them with begin() and commit(). lastCode carries the SQLite code
// from step to step, and errorText() puts it into words.
constexpr int busyTimeoutMs = 5000;
// 1: the hourly roll-up; a file without it gains it when opened.
constexpr int schemaVersion = 1;
// IF NOT EXISTS lets this run at every opening. WITHOUT ROWID stores rows in key order, so a
// target's minutes lie side by side for range reads.
const char *const schema =
    "CREATE TABLE IF NOT EXISTS targets(id INTEGER PRIMARY KEY, address TEXT NOT NULL UNIQUE);"
    "CREATE TABLE IF NOT EXISTS raw(target INTEGER NOT NULL, minute INTEGER NOT NULL,"
    " samples BLOB NOT NULL, PRIMARY KEY(target, minute)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS minutes(target INTEGER NOT NULL, minute INTEGER NOT NULL,"
    " sent INTEGER NOT NULL, lost INTEGER NOT NULL, min INTEGER NOT NULL, max INTEGER NOT NULL,"
    " sum INTEGER NOT NULL, sketch BLOB NOT NULL, PRIMARY KEY(target, minute)) WITHOUT ROWID;";
// SQLite finds these files by the database's name, so they have to move with it; a log left behind
// could be taken for the new file's.
const char *const companions[] = {"-wal", "-shm", "-journal"};

// Rounds down before the epoch too: -1 ms is in minute -1, as is -60000 ms.
qint64 minuteOf(qint64 timeMs)
{
    return timeMs >= 0 ? timeMs / MinuteAggregate::minuteMs
                       : -((-timeMs + MinuteAggregate::minuteMs - 1) / MinuteAggregate::minuteMs);
}

// The damaged file and its companions go beside it under a dated name.
QString moveAside(const QString &path)
{
    // Taken once, so the file and its companions share one name even if the clock ticks between
    // the renames.
    const QString suffix = QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile::rename(path, path + suffix);
    for (const char *companion : companions)
        QFile::rename(path + QLatin1String(companion), path + suffix + QLatin1String(companion));
    return path + suffix;
}
} // namespace

SampleDatabase::~SampleDatabase()
{
    close();
}

bool SampleDatabase::damaged(int code)
{
    // Extended codes carry the primary code in their low byte: 779, a corrupt index, masks to 11,
    // which is SQLITE_CORRUPT.
    return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// movedTo is written only when a file is moved aside and error only on failure; both are written
// without a null test, so both must point to a string.
SampleDatabase::Opened SampleDatabase::open(const QString &path, QString *movedTo, QString *error)
{
    // The check comes before prepareSchema(), so nothing is written to a file that fails it.
    if (openFile(path) && checkResult("PRAGMA quick_check") == QLatin1String("ok") && prepareSchema())
        return Opened::Ok;
    // An open file with SQLITE_OK here means that the check ran but answered something other than
    // ok. Other failures, such as a lock held too long, leave the file in place.
    const bool replace = damaged(lastCode) || (db && lastCode == SQLITE_OK);
    const QString reason = errorText();
    close();
    if (replace) {
        *movedTo = moveAside(path);
        if (openFile(path) && prepareSchema())
            return Opened::Replaced;
    }
    *error = replace ? errorText() : reason;
    close();
    return Opened::Failed;
}

// Opens without the check and never moves a file aside, unlike open().
bool SampleDatabase::attach(const QString &path)
{
    if (openFile(path) && prepareSchema())
        return true;
    close();
    return false;
}

bool SampleDatabase::openFile(const QString &path)
{
    // NOMUTEX means that SQLite does not guard this connection, so only one thread at a time may
    // use it.
    lastCode = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                               nullptr);
    // SQLite usually hands back a handle even when opening fails, which is why open() and attach()
    // call close() on this path too.
    if (lastCode != SQLITE_OK)
        return false;
    sqlite3_extended_result_codes(db, 1);
    // Waits up to five seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(db, busyTimeoutMs);
    return true;
}

bool SampleDatabase::prepareSchema()
{
    // The order matters: both schemas must exist before upgradeSchema() fills the hours, and
    // before the statements below can be prepared.
    if (!execute("PRAGMA journal_mode=WAL") || !execute("PRAGMA synchronous=NORMAL")
        || !execute(schema) || !execute(HourTable::schema) || !upgradeSchema())
        return false;
    const int codes[] = {
        findTarget.prepare(db, "SELECT id FROM targets WHERE address=?"),
        addTarget.prepare(db, "INSERT INTO targets(address) VALUES(?)"),
        storeBlock.prepare(db, "INSERT OR REPLACE INTO raw(target, minute, samples) VALUES(?,?,?)"),
        storeAggregate.prepare(db, "INSERT OR REPLACE INTO minutes VALUES(?,?,?,?,?,?,?,?)"),
        readBlock.prepare(db, "SELECT samples FROM raw WHERE target=? AND minute=?"),
        readBlocks.prepare(db, "SELECT minute, samples FROM raw WHERE target=? AND minute>=?"
                               " AND minute<=? ORDER BY minute"),
        readAggregates.prepare(db, "SELECT minute, sent, lost, min, max, sum, sketch FROM minutes"
                                   " WHERE target=? AND minute>=? AND minute<=? ORDER BY minute"),
    };
    for (int code : codes) {
        if (code != SQLITE_OK) {
            lastCode = code;
            return false;
        }
    }
    lastCode = hourTable.prepare(db);
    return lastCode == SQLITE_OK;
}

// Rolls up the minutes of a file from before the roll-up existed.
bool SampleDatabase::upgradeSchema()
{
    // A new file has version 0 and takes the upgrade path too; without minutes it only gets its
    // version set.
    if (checkResult("PRAGMA user_version").toInt() >= schemaVersion)
        return true;
    if (!begin())
        return false;
    // The member hourTable is prepared only after this method returns, so the upgrade uses a table
    // object of its own.
    HourTable upgrade;
    lastCode = upgrade.prepare(db);
    if (lastCode == SQLITE_OK)
        lastCode = upgrade.rebuildAll();
    upgrade.finalize();
    const QByteArray version = "PRAGMA user_version=" + QByteArray::number(schemaVersion);
    if (lastCode != SQLITE_DONE || !execute(version.constData()) || !commit()) {
        const int failed = lastCode;
        // Undoes the rows and the version together, so the next opening starts the upgrade afresh.
        rollback();
        lastCode = failed;
        return false;
    }
    return true;
}

// Statements go first, because sqlite3_close refuses while any is open. The cached ids belong to
// this file and must not outlive it. A null db is fine for sqlite3_close, so closing twice does no
// harm.
void SampleDatabase::close()
{
    for (SqliteStatement *statement : {&findTarget, &addTarget, &storeBlock, &storeAggregate,
                                       &readBlock, &readBlocks, &readAggregates})
        statement->finalize();
    hourTable.finalize();
    ids.clear();
    sqlite3_close(db);
    db = nullptr;
}

bool SampleDatabase::execute(const char *sql)
{
    lastCode = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    return lastCode == SQLITE_OK;
}

// The first row of a check; empty when it could not run.
QString SampleDatabase::checkResult(const char *pragma)
{
    SqliteStatement check;
    lastCode = check.prepare(db, pragma);
    if (lastCode != SQLITE_OK)
        return QString();
    const int stepped = check.step();
    // When a row did come, lastCode stays SQLITE_OK whatever the row says; open() relies on this
    // to tell a bad verdict from a check that could not run.
    if (stepped != SQLITE_ROW) {
        lastCode = stepped;
        return QString();
    }
    return check.text(0);
}

QString SampleDatabase::integrityCheck()
{
    return checkResult("PRAGMA integrity_check");
}

QString SampleDatabase::errorText() const
{
    return QString::fromUtf8(sqlite3_errstr(lastCode));
}

bool SampleDatabase::begin()
{
    // Takes the write lock at once, so a busy file shows here and not halfway through the writes.
    return execute("BEGIN IMMEDIATE");
}

bool SampleDatabase::commit()
{
    return execute("COMMIT");
}

void SampleDatabase::rollback()
{
    // Bypasses execute(), so lastCode still holds the error that led to the rollback.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // A target added in the transaction is gone with it.
    ids.clear();
}

// Looks in the cache, then in the table, and inserts only if make is set. Returns -1 for an
// unknown address or a failed insert.
qint64 SampleDatabase::targetId(const QString &address, bool make)
{
    const auto known = ids.constFind(address);
    if (known != ids.constEnd())
        return *known;
    findTarget.bind(1, address);
    qint64 id = findTarget.step() == SQLITE_ROW ? findTarget.integer(0) : -1;
    // The id has to be read before this, since the reset ends the row.
    findTarget.reset();
    if (id < 0 && make) {
        addTarget.bind(1, address);
        lastCode = addTarget.run();
        if (lastCode != SQLITE_DONE)
            return -1;
        id = sqlite3_last_insert_rowid(db);
    }
    // An address that was not found is not cached, so it is looked up again next time and found
    // once it has been added.
    if (id >= 0)
        ids.insert(address, id);
    return id;
}

// Replaces the block already stored for that minute, so the blob must hold all of the minute's
// samples.
bool SampleDatabase::putBlock(const QString &address, qint64 minute, const QByteArray &blob)
{
    const qint64 id = targetId(address, true);
    if (id < 0)
        return false;
    storeBlock.bind(1, id);
    storeBlock.bind(2, minute);
    storeBlock.bind(3, blob);
    lastCode = storeBlock.run();
    return lastCode == SQLITE_DONE;
}

// Replaces the minute's row and does not merge into it, so the aggregate must cover the whole
// minute. The hour's row is left as it was until rollUpHour() runs.
bool SampleDatabase::putAggregate(const QString &address, qint64 minute,
                                  const MinuteAggregate &aggregate)
{
    const qint64 id = targetId(address, true);
    if (id < 0)
        return false;
    // In the column order of the minutes table, as the insert names none; the sketch follows as
    // the eighth value.
    const qint64 values[] = {id, minute, aggregate.sent, aggregate.lost, aggregate.minMicros,
                             aggregate.maxMicros, aggregate.sumMicros};
    int index = 1;
    for (qint64 value : values)
        storeAggregate.bind(index++, value);
    storeAggregate.bind(index, aggregate.sketch.encode());
    lastCode = storeAggregate.run();
    return lastCode == SQLITE_DONE;
}

// Reads the hour's minutes back from the table, so it belongs after the putAggregate() calls for
// that hour. It sees their rows even before the commit, being on the same connection.
bool SampleDatabase::rollUpHour(const QString &address, qint64 hour)
{
    const qint64 id = targetId(address, true);
    if (id < 0)
        return false;
    lastCode = hourTable.rebuild(id, hour);
    return lastCode == SQLITE_DONE;
}

// Both limits are exclusive: the minute named is kept. The three deletions run one after another,
// so without a surrounding transaction a failure leaves the earlier ones done. Rows in targets
// stay.
bool SampleDatabase::prune(qint64 rawBeforeMinute, qint64 aggregatesBeforeMinute)
{
    SqliteStatement dropRaw;
    SqliteStatement dropAggregates;
    if (dropRaw.prepare(db, "DELETE FROM raw WHERE minute<?") != SQLITE_OK
        || dropAggregates.prepare(db, "DELETE FROM minutes WHERE minute<?") != SQLITE_OK)
        return false;
    dropRaw.bind(1, rawBeforeMinute);
    dropAggregates.bind(1, aggregatesBeforeMinute);
    lastCode = dropRaw.run();
    if (lastCode != SQLITE_DONE)
        return false;
    lastCode = dropAggregates.run();
    if (lastCode != SQLITE_DONE)
        return false;
    lastCode = hourTable.prune(aggregatesBeforeMinute);
    return lastCode == SQLITE_DONE;
}

// Empty both for an unknown address and for a minute without a block.
QByteArray SampleDatabase::block(const QString &address, qint64 minute)
{
    const qint64 id = targetId(address, false);
    if (id < 0)
        return QByteArray();
    readBlock.bind(1, id);
    readBlock.bind(2, minute);
    const QByteArray blob = readBlock.step() == SQLITE_ROW ? readBlock.blob(0) : QByteArray();
    readBlock.reset();
    return blob;
}

QVector<StoredSample> SampleDatabase::samples(const QString &address, qint64 fromMs, qint64 toMs)
{
    QVector<StoredSample> found;
    const qint64 id = targetId(address, false);
    if (id < 0)
        return found;
    readBlocks.bind(1, id);
    readBlocks.bind(2, minuteOf(fromMs));
    readBlocks.bind(3, minuteOf(toMs));
    while (readBlocks.step() == SQLITE_ROW) {
        const qint64 startMs = readBlocks.integer(0) * MinuteAggregate::minuteMs;
        for (const StoredSample &sample : SampleBlock::decode(startMs, readBlocks.blob(1))) {
            // Blocks are read by whole minutes, so the ends need trimming. A range from 90000 to
            // 130000 reads minutes 1 and 2 but drops samples before 90000 and after 130000.
            if (sample.timeMs >= fromMs && sample.timeMs <= toMs)
                found.append(sample);
        }
    }
    readBlocks.reset();
    return found;
}

QVector<MinuteAggregate> SampleDatabase::aggregates(const QString &address, qint64 fromMs,
                                                    qint64 toMs)
{
    QVector<MinuteAggregate> found;
    const qint64 id = targetId(address, false);
    if (id < 0)
        return found;
    readAggregates.bind(1, id);
    // Minutes at the ends come back whole, not trimmed: a range from 90000 includes the minute
    // that starts at 60000.
    readAggregates.bind(2, minuteOf(fromMs));
    readAggregates.bind(3, minuteOf(toMs));
    while (readAggregates.step() == SQLITE_ROW) {
        MinuteAggregate aggregate;
        aggregate.startMs = readAggregates.integer(0) * MinuteAggregate::minuteMs;
        aggregate.sent = readAggregates.integer(1);
        aggregate.lost = readAggregates.integer(2);
        aggregate.minMicros = readAggregates.integer(3);
        aggregate.maxMicros = readAggregates.integer(4);
        aggregate.sumMicros = readAggregates.integer(5);
        // If the blob is damaged the sketch is left empty and the row is still returned: quantiles
        // give -1, while counts, extremes and mean still work.
        aggregate.sketch.decode(readAggregates.blob(6));
        found.append(aggregate);
    }
    readAggregates.reset();
    return found;
}

QVector<HourAggregate> SampleDatabase::hours(const QString &address, qint64 fromMs, qint64 toMs)
{
    const qint64 id = targetId(address, false);
    if (id < 0)
        return QVector<HourAggregate>();
    // The hours that hold fromMs and toMs are both included in full, so the result can reach
    // beyond the range asked for.
    return hourTable.read(id, HourAggregate::hourOf(fromMs), HourAggregate::hourOf(toMs));
}

QStringList SampleDatabase::targets()
{
    QStringList found;
    SqliteStatement all;
    // A failed prepare gives an empty list, the same as a file without targets.
    if (all.prepare(db, "SELECT address FROM targets ORDER BY id") != SQLITE_OK)
        return found;
    while (all.step() == SQLITE_ROW)
        found.append(all.text(0));
    return found;
}
