// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LOGLINE_H
#define ZENTIRO_LOGLINE_H

#include "resultlog/logrecord.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// The result log's CSV: UTF-8, one record a line, fields quoted as RFC 4180
// asks, and text that a spreadsheet would take for a formula made plain.
namespace LogLine {

// The first line of every day's file.
QByteArray header();
// The record as one line, with its newline.
QByteArray line(const LogRecord &record);

// A text field, as csvField() writes it.
QString field(const QString &text);
// Local time in ISO 8601 with its UTC offset, to the second.
QString time(qint64 timeMs);
// Milliseconds as seconds without trailing zeros: 12500 gives "12.5".
QString seconds(qint64 ms);

// The local date of a time: the day whose file a record goes to.
QDate day(qint64 timeMs);
// zentiro-YYYY-MM-DD.csv
QString fileName(const QDate &day);

} // namespace LogLine

#endif // ZENTIRO_LOGLINE_H
