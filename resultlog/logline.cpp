// SPDX-License-Identifier: MIT
#include "resultlog/logline.h"

#include "text/csvfield.h"
#include "text/isotime.h"
#include "text/microstext.h"

#include <QDateTime>
#include <QStringList>

#include <limits>

namespace {
// Formats one log record as a CSV line and gives the name of a day's file. line() joins its fields
// in the order the header() text names the columns, so the two must change together. time() and
// day() both go through localSecond(), whose cached second makes asking for a record's day and
// then its text cost one conversion.
constexpr qint64 msPerSecond = 1000;

// A second's local time, as text and as a day. Results come many to a
// second, and the local time of each is dear to work out.
struct LocalSecond
{
    // No millisecond time divides down to this value, so the first call on a thread always fills
    // the cache.
    qint64 second = std::numeric_limits<qint64>::min();
    QString text;
    QDate day;
};

// Rounding down takes -1 ms to second -1, where plain division would give 0; -1000 ms gives -1
// too. The reference stays the thread's one cache, overwritten by its next call for another
// second, so callers copy a member out at once.
const LocalSecond &localSecond(qint64 timeMs)
{
    thread_local LocalSecond cached;
    // Rounded down, as the text shows a time before the epoch too.
    const qint64 second = timeMs >= 0 ? timeMs / msPerSecond : -((-timeMs + msPerSecond - 1) / msPerSecond);
    if (second != cached.second) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * msPerSecond);
        cached.text = isoLocalTime(second * msPerSecond);
        cached.day = local.date();
        cached.second = second;
    }
    return cached;
}
QString latency(const LogRecord &record)
{
    // Tested first, so a lost reply leaves the field empty whatever latencyMicros holds.
    if (record.latencyMs < 0)
        return QString();
    if (record.latencyMicros >= 0)
        return millisecondsFromMicros(record.latencyMicros);
    return QString::number(record.latencyMs);
}
} // namespace

namespace LogLine {

QByteArray header()
{
    return QByteArrayLiteral(
        "time,kind,address,name,from,to,latency_ms,outage_seconds,lost_replies\n");
}

QByteArray line(const LogRecord &record)
{
    const QStringList fields {
        time(record.timeMs),
        field(record.kind),
        field(record.address),
        field(record.name),
        field(record.from),
        field(record.to),
        latency(record),
        record.outageMs >= 0 ? seconds(record.outageMs) : QString(),
        record.lostReplies >= 0 ? QString::number(record.lostReplies) : QString(),
    };
    return (fields.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8();
}

QString field(const QString &text)
{
    return csvField(text);
}

QString time(qint64 timeMs)
{
    return localSecond(timeMs).text;
}

QString seconds(qint64 ms)
{
    const qint64 fraction = ms % msPerSecond;
    QString text = QString::number(ms / msPerSecond);
    if (fraction == 0)
        return text;
    // Padded to three digits before trimming: 12050 leaves 50, which becomes "050", then "05",
    // giving "12.05" and not "12.5".
    QString digits = QStringLiteral("%1").arg(fraction, 3, 10, QLatin1Char('0'));
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return text + QLatin1Char('.') + digits;
}

QDate day(qint64 timeMs)
{
    return localSecond(timeMs).day;
}

QString fileName(const QDate &day)
{
    return QStringLiteral("zentiro-%1.csv").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace LogLine
