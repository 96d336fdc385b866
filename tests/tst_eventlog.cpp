// SPDX-License-Identifier: MIT
#include "alerts/eventlog.h"
#include "support/resultsequence.h"

#include <QtTest>

#include <time.h>

namespace {
constexpr qint64 second = 1000;
constexpr qint64 start = 1709251200000; // 2024-03-01T00:00:00Z

// Fields not set here keep the defaults of StateEvent; csv() sets the initial flag and the outage
// figures itself. The target must be the last part of the address, since listed() reads it back
// from there.
StateEvent change(int target, State from, State to, qint64 timeMs = start)
{
    StateEvent event;
    event.timeMs = timeMs;
    event.address = QStringLiteral("10.0.0.%1").arg(target);
    event.from = from;
    event.to = to;
    return event;
}

// The targets of an event's address, "3" for 10.0.0.3, newest first.
QString listed(const EventLog &log, const QVector<int> &indexes)
{
    QStringList targets;
    for (const int index : indexes)
        targets.append(log.at(index).address.section(QLatin1Char('.'), 3));
    return targets.join(QLatin1Char(' '));
}

// Index 0 is the newest event, so counting upwards lists the log from new to old.
QVector<int> every(const EventLog &log)
{
    QVector<int> indexes;
    for (int index = 0; index < log.size(); ++index)
        indexes.append(index);
    return indexes;
}

// Target 1 has a name in two scripts, for the searches in either. Target 3 has none, which leaves
// its name field empty in the CSV.
QString nameOf(const QString &address)
{
    if (address == QLatin1String("10.0.0.1"))
        return QStringLiteral("Gateway 网关");
    if (address == QLatin1String("10.0.0.2"))
        return QStringLiteral("Server");
    return QString();
}
} // namespace

class TestEventLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newestFirst();
    void theOldestGoPastTheCapacity();
    void matching_data();
    void matching();
    void csv();
};

void TestEventLog::initTestCase()
{
    // A fixed zone east of UTC without daylight saving, so the times are known.
    qputenv("TZ", "CST-8");
    // POSIX counts offsets west of Greenwich, so "-8" is eight hours ahead of UTC and the start
    // time reads 08:00. The C library takes up the changed variable here, before a test formats a
    // time.
    tzset();
}

void TestEventLog::newestFirst()
{
    EventLog log;
    QCOMPARE(log.capacity(), EventLog::defaultCapacity);
    QVERIFY(log.isEmpty());
    // All four events carry the same time, so the order checked below is that of adding.
    for (int target = 1; target <= 4; ++target)
        log.add(change(target, State::Up, State::Down));
    QCOMPARE(log.size(), 4);
    QCOMPARE(listed(log, every(log)), QStringLiteral("4 3 2 1"));
    QCOMPARE(log.droppedCount(), qint64(0));
}

void TestEventLog::theOldestGoPastTheCapacity()
{
    EventLog log(3);
    for (int target = 1; target <= 8; ++target)
        log.add(change(target, State::Up, State::Down));
    // Eight events into three places: 1 to 5 are dropped, 6 to 8 stay.
    QCOMPARE(log.size(), 3);
    QCOMPARE(log.droppedCount(), qint64(5));
    QCOMPARE(listed(log, every(log)), QStringLiteral("8 7 6"));

    // Clearing also sets the count of dropped events back to zero, and the log takes new events
    // afterwards.
    log.clear();
    QVERIFY(log.isEmpty());
    QCOMPARE(log.droppedCount(), qint64(0));
    log.add(change(9, State::Up, State::Down));
    QCOMPARE(listed(log, every(log)), QStringLiteral("9"));
}

// The expected targets follow from the order in which matching() adds them: 1 2 1 2 3, read from
// the newest, is "3 2 1 2 1". A repeated target is listed once for each of its events.
void TestEventLog::matching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("targets");

    QTest::newRow("empty: every event") << "" << "3 2 1 2 1";
    QTest::newRow("by address") << "10.0.0.2" << "2 2";
    QTest::newRow("by part of the address") << "0.3" << "3";
    QTest::newRow("by name, ignoring case") << "gATEway" << "1 1";
    QTest::newRow("by a name in Chinese") << "网关" << "1 1";
    QTest::newRow("none") << "router" << "";
}

void TestEventLog::matching()
{
    QFETCH(QString, text);
    EventLog log;
    for (const int target : {1, 2, 1, 2, 3})
        log.add(change(target, State::Up, State::Down));
    // QTEST fetches the "targets" column itself, so only the search text needs a QFETCH.
    QTEST(listed(log, log.matching(text, nameOf)), "targets");
}

// The export runs from the oldest event to the newest, the reverse of the log's own indexes. Times
// lose their milliseconds: start + 1500 ms is written as 08:00:01. Events without an outage leave
// the last two fields empty.
void TestEventLog::csv()
{
    EventLog log;
    StateEvent initial = change(1, State::Unknown, State::Up, start);
    initial.initial = true;
    log.add(initial);
    log.add(change(2, State::Up, State::Down, start + 1500));
    StateEvent recovery = change(2, State::Down, State::Degraded, start + 66 * second);
    // 65250 ms, written as 65.250 seconds with all three decimals.
    recovery.outageMs = 65 * second + 250;
    recovery.lostReplies = 65;
    log.add(recovery);
    log.add(change(3, State::Degraded, State::Up, start + 3600 * second));

    // A name that needs both kinds of care: a leading "=" would make a spreadsheet read it as a
    // formula, so an apostrophe goes in front, and the comma and quotes require a quoted field
    // with its inner quotes doubled.
    const auto names = [](const QString &address) {
        return address == QLatin1String("10.0.0.2") ? QStringLiteral("=cmd,\"x\"") : nameOf(address);
    };
    QCOMPARE(log.toCsv(names),
             QByteArray("time,address,name,from,to,outage_seconds,lost_replies\n"
                        "2024-03-01T08:00:00+08:00,10.0.0.1,Gateway 网关,unknown,up,,\n"
                        "2024-03-01T08:00:01+08:00,10.0.0.2,\"'=cmd,\"\"x\"\"\",up,down,,\n"
                        "2024-03-01T08:01:06+08:00,10.0.0.2,\"'=cmd,\"\"x\"\"\",down,degraded,65.250,65\n"
                        "2024-03-01T09:00:00+08:00,10.0.0.3,,degraded,up,,\n"));
    // An empty log still gives the header line.
    QCOMPARE(EventLog().toCsv(nameOf), QByteArray("time,address,name,from,to,outage_seconds,lost_replies\n"));
}

QTEST_GUILESS_MAIN(TestEventLog)
#include "tst_eventlog.moc"
