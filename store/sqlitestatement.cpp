// SPDX-License-Identifier: MIT
#include "store/sqlitestatement.h"

#include <sqlite3.h>

// Holds one SQLite statement from prepare() to finalize(), which the destructor also calls.
// Parameters are bound first, then step() moves to a row whose columns can be read until reset().
// run() is for statements whose rows are not needed.
SqliteStatement::~SqliteStatement()
{
    finalize();
}

int SqliteStatement::prepare(sqlite3 *db, const char *sql)
{
    finalize();
    return sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
}

void SqliteStatement::finalize()
{
    // SQLite ignores a null statement, so this may be called repeatedly or before prepare().
    sqlite3_finalize(statement);
    statement = nullptr;
}

void SqliteStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(statement, index, value);
}

void SqliteStatement::bind(int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as utf8 is gone on return.
    sqlite3_bind_text(statement, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, const QByteArray &blob)
{
    // A zero-length blob, not NULL, for an empty array.
    sqlite3_bind_blob(statement, index, blob.constData() ? blob.constData() : "", blob.size(),
                      SQLITE_TRANSIENT);
}

int SqliteStatement::step()
{
    return sqlite3_step(statement);
}

int SqliteStatement::run()
{
    const int result = step();
    reset();
    return result;
}

void SqliteStatement::reset()
{
    sqlite3_reset(statement);
    // Resetting alone would keep the old parameters for the next use.
    sqlite3_clear_bindings(statement);
}

qint64 SqliteStatement::integer(int column) const
{
    return sqlite3_column_int64(statement, column);
}

QString SqliteStatement::text(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    // The length is asked for after the text, since fetching the text may convert the value.
    return QString::fromUtf8(data, sqlite3_column_bytes(statement, column));
}

QByteArray SqliteStatement::blob(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
    return QByteArray(data, sqlite3_column_bytes(statement, column));
}
