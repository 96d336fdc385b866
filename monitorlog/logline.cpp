// SPDX-License-Identifier: MIT
#include "monitorlog/logline.h"

#include <QDateTime>
#include <QStringList>

namespace {
// Turns a LogRecord into one CSV line and names the file for its day. line() joins the columns,
// with texts passing through field() and times through time() and seconds(). Both time() and day()
// use local time, so a line's date matches its file's.
constexpr qint64 msPerSecond = 1000;
} // namespace

namespace LogLine {

QByteArray header()
{
    return QByteArrayLiteral(
        "time,kind,address,name,from,to,latency_ms,outage_seconds,lost_replies\n");
}

QByteArray line(const LogRecord &record)
{
    // The order must match header(). A negative number leaves its column empty, which keeps "no
    // value" apart from 0.
    const QStringList fields {
        time(record.timeMs),
        field(record.kind),
        field(record.address),
        field(record.name),
        field(record.from),
        field(record.to),
        record.latencyMs >= 0 ? QString::number(record.latencyMs) : QString(),
        record.outageMs >= 0 ? seconds(record.outageMs) : QString(),
        record.lostReplies >= 0 ? QString::number(record.lostReplies) : QString(),
    };
    return (fields.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
}

QString field(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@");
    QString value = text;
    // Keeps a spreadsheet from reading the text as a formula: =1+2 becomes '=1+2.
    if (!value.isEmpty() && formulaStarts.contains(value.at(0)))
        value.prepend(QLatin1Char('\''));
    const bool quoted = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'));
    if (!quoted)
        return value;
    value.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QString time(qint64 timeMs)
{
    // A fixed offset makes ISODate print it, such as +02:00; plain local time would omit it.
    const int offset = QDateTime::fromMSecsSinceEpoch(timeMs).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::OffsetFromUTC, offset)
        .toString(Qt::ISODate);
}

QString seconds(qint64 ms)
{
    const qint64 fraction = ms % msPerSecond;
    QString text = QString::number(ms / msPerSecond);
    if (fraction == 0)
        return text;
    // For 1050 ms the fraction 50 is padded to 050, then trimmed to 05, giving 1.05.
    QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return text + QLatin1Char('.') + digits;
}

QDate day(qint64 timeMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).date();
}

QString fileName(const QDate &day)
{
    return QStringLiteral("zentiro-%1.csv").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace LogLine
