// SPDX-License-Identifier: MIT
// The system's wall-clock stamps of a probe placed on the monotonic clock,
// and dropped when the wall clock was stepped between send and reading.
#include <QtTest>

#include "probe/icmp/wallstamp.h"

#include <cstdint>

namespace {
constexpr qint64 ms = 1000000;
// The wall clock ahead of the monotonic one, as it is after a boot.
constexpr qint64 offset = qint64(1700000000) * 1000 * ms;
constexpr qint64 sentAt = 5000 * ms;
// Both clocks at monotonic time t, the wall clock moved by step.
icmp::ClockReading clocksAt(std::int64_t t, std::int64_t step = 0)
{
    icmp::ClockReading reading;
    reading.wall = t + offset + step;
    reading.monotonic = t;
    return reading;
}
} // namespace

class TestWallStamp : public QObject
{
    Q_OBJECT

private slots:
    void stamp_data();
    void stamp();
    void latency_data();
    void latency();
};

void TestWallStamp::stamp_data()
{
    QTest::addColumn<qint64>("stampedAt"); // monotonic time the stamp was taken
    QTest::addColumn<qint64>("stepBefore"); // the wall clock's step before it (0: none)
    QTest::addColumn<qint64>("stepAfter"); // and after it, before the reading
    QTest::addColumn<qint64>("expected"); // on the monotonic clock; 0: dropped

    const qint64 stamped = sentAt + 3 * ms;
    QTest::newRow("no step") << stamped << qint64(0) << qint64(0) << stamped;
    QTest::newRow("forward a second, after the stamp") << stamped << qint64(0) << 1000 * ms << qint64(0);
    QTest::newRow("back a second, after the stamp") << stamped << qint64(0) << -1000 * ms << qint64(0);
    QTest::newRow("forward a second, before the stamp") << stamped << 1000 * ms << qint64(0) << qint64(0);
    QTest::newRow("back 20 ms, before the stamp") << stamped << -20 * ms << qint64(0) << qint64(0);
    QTest::newRow("back 2 ms, after the stamp") << stamped << qint64(0) << -2 * ms << qint64(0);
    // A time sync's slewing, or the moment between reading the two clocks.
    QTest::newRow("forward 100 µs") << stamped << qint64(0) << ms / 10 << stamped - ms / 10;
    QTest::newRow("back 100 µs") << stamped << qint64(0) << -ms / 10 << stamped + ms / 10;
}

void TestWallStamp::stamp()
{
    QFETCH(qint64, stampedAt);
    QFETCH(qint64, stepBefore);
    QFETCH(qint64, stepAfter);
    QFETCH(qint64, expected);

    const std::int64_t wallStamp = clocksAt(stampedAt, stepBefore).wall;
    const icmp::ClockReading read = clocksAt(stampedAt + 40 * ms, stepBefore + stepAfter);
    QCOMPARE(qint64(icmp::monotonicStamp(wallStamp, clocksAt(sentAt), read)), expected);
    QCOMPARE(qint64(icmp::monotonicStamp(0, clocksAt(sentAt), read)), qint64(0));
}

void TestWallStamp::latency_data()
{
    QTest::addColumn<bool>("departureStamped");
    QTest::addColumn<bool>("arrivalStamped");
    QTest::addColumn<qint64>("step"); // between the departure's reading and the arrival's
    QTest::addColumn<qint64>("expected"); // ns: the stamps' own, else the counter's

    // Sent at sentAt; left 1 ms later; arrived 4 ms after that; departure
    // read on sending, arrival read 2 ms after it came.
    QTest::newRow("both stamps") << true << true << qint64(0) << 4 * ms;
    QTest::newRow("the departure's only") << true << false << qint64(0) << 6 * ms;
    QTest::newRow("the arrival's only") << false << true << qint64(0) << 5 * ms;
    QTest::newRow("none") << false << false << qint64(0) << 7 * ms;
    QTest::newRow("a step forward: the departure's only") << true << true << 3600000 * ms << 6 * ms;
    QTest::newRow("a step back: the departure's only") << true << true << -3600000 * ms << 6 * ms;
}

// What the prober makes of the two ends: each stamp where there is one, its
// own counter where not. A step never moves the latency.
void TestWallStamp::latency()
{
    QFETCH(bool, departureStamped);
    QFETCH(bool, arrivalStamped);
    QFETCH(qint64, step);
    QFETCH(qint64, expected);

    const std::int64_t left = sentAt + ms;
    const std::int64_t arrived = left + 4 * ms;
    const std::int64_t readAt = arrived + 2 * ms;
    const std::int64_t departure = icmp::monotonicStamp(
        departureStamped ? clocksAt(left).wall : 0, clocksAt(sentAt), clocksAt(left + ms / 100));
    const std::int64_t arrival = icmp::monotonicStamp(
        arrivalStamped ? clocksAt(arrived, step).wall : 0, clocksAt(sentAt), clocksAt(readAt, step));
    const std::int64_t begin = departure != 0 ? departure : sentAt;
    const std::int64_t end = arrival != 0 ? arrival : readAt;
    QCOMPARE(qint64(end - begin), expected);
}

QTEST_MAIN(TestWallStamp)
#include "tst_wallstamp.moc"
