// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_DAILYLOGFILE_H
#define ZENTIRO_DAILYLOGFILE_H

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

#include <cstddef>
#include <vector>

// The result log's file for one day in a folder, kept open for appending
// until the day changes or a write fails. Only whole lines stay in it: what
// a failed write left of a line is cut off again, so that writing it once
// more later does not double any.
class DailyLogFile
{
public:
    // Lines to append: their text one after another, and where each ends.
    // A line may hold a line break of its own, inside a quoted field.
    struct Lines
    {
        QByteArray text;
        std::vector<qint64> ends;

        void add(const QByteArray &line);
        std::size_t count() const { return ends.size(); }
    };

    DailyLogFile() = default;
    DailyLogFile(const DailyLogFile &) = delete;
    DailyLogFile &operator=(const DailyLogFile &) = delete;

    // Closes the file when the folder changes.
    void setFolder(const QString &folder);
    QString path(const QDate &day) const;

    // Appends the lines, oldest first, to the day's file, made with the
    // header line when new; how many of them it took. Fewer than all when
    // writing failed, with a message for the user in error: the file is
    // closed then and holds those lines whole, the ones that fitted before
    // the disk was full, and nothing of the rest.
    std::size_t append(const QDate &day, const Lines &lines, QString *error);
    void close();

private:
    bool open(const QDate &day, QString *error);
    // How many bytes were written before a failure, or all.
    qint64 writeAll(const QByteArray &bytes);

    QString folder;
    QDate openDay;
    QFile file;
};

#endif // ZENTIRO_DAILYLOGFILE_H
