// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_DAILYLOGFILE_H
#define ZENTIRO_DAILYLOGFILE_H

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

// The monitor log's file for one day in a folder, kept open for appending
// until the day changes or a write fails. Only whole lines stay in it: what
// a failed write left of its lines is cut off again, so that writing them
// once more later does not double any.
class DailyLogFile
{
public:
    DailyLogFile() = default;
    DailyLogFile(const DailyLogFile &) = delete;
    DailyLogFile &operator=(const DailyLogFile &) = delete;

    // Closes the file when the folder changes.
    void setFolder(const QString &folder);
    QString path(const QDate &day) const;

    // Appends whole lines to the day's file, made with the header line when
    // new. False with a message for the user in error; the file is closed
    // then, and holds none of these lines.
    bool append(const QDate &day, const QByteArray &lines, QString *error);
    void close();

private:
    bool open(const QDate &day, QString *error);
    bool writeAll(const QByteArray &bytes);

    QString folder;
    QDate openDay;
    QFile file;
};

#endif // ZENTIRO_DAILYLOGFILE_H
