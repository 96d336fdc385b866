// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SQLITESTATEMENT_H
#define ZENTIRO_SQLITESTATEMENT_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct sqlite3;
struct sqlite3_stmt;

// One prepared SQLite statement, reset after each use so that it can be
// kept for the next.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // The SQLite result code.
    int prepare(sqlite3 *db, const char *sql);
    bool isPrepared() const { return statement != nullptr; }
    void finalize();

    void bind(int index, qint64 value);
    void bind(int index, const QString &text);
    void bind(int index, const QByteArray &blob);
    // SQLITE_ROW, SQLITE_DONE or an error; run() steps once and resets.
    int step();
    int run();
    void reset();

    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    sqlite3_stmt *statement = nullptr;
};

#endif // ZENTIRO_SQLITESTATEMENT_H
