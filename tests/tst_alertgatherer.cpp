// SPDX-License-Identifier: MIT
#include "alerts/alertgatherer.h"
#include "alerts/alerttext.h"
#include "support/resultsequence.h"

#include <QtTest>

namespace {
// Times here are plain milliseconds handed to add() and take(), so the tests set the clock
// themselves and never wait.
constexpr qint64 second = 1000;
constexpr qint64 start = 1709251200000; // 2024-03-01T00:00:00Z

QString address(int index)
{
    return QStringLiteral("10.0.0.%1").arg(index);
}

// The window's labels: a name for the first two targets, the address else.
QString label(const QString &address)
{
    // The gatherer gets this function in its constructor. The expected texts below therefore show
    // a name with the address in brackets for targets 1 and 2, and a bare address from 3 on.
    if (address == QLatin1String("10.0.0.1"))
        return QStringLiteral("网关 (10.0.0.1)");
    if (address == QLatin1String("10.0.0.2"))
        return QStringLiteral("服务器 (10.0.0.2)");
    return address;
}

// Each event carries the same timeMs, whatever moment it is added at. Tests that vary the timing
// do so through the second argument of add().
StateEvent change(int target, State from, State to, qint64 outageMs = 0, int lostReplies = 0)
{
    StateEvent event;
    event.timeMs = start;
    event.address = address(target);
    event.from = from;
    event.to = to;
    event.outageMs = outageMs;
    event.lostReplies = lostReplies;
    return event;
}

StateEvent down(int target)
{
    return change(target, State::Up, State::Down);
}

// The defaults of 3 s and 3 lost replies show up in the expected text of the "every kind" row, so
// a change here needs one there.
StateEvent up(int target, qint64 outageMs = 3 * second, int lostReplies = 3)
{
    return change(target, State::Down, State::Up, outageMs, lostReplies);
}

// Adds the events together at nowMs and takes the notification once due.
Notification gathered(const QVector<StateEvent> &events, bool degradedAlerts = false)
{
    AlertGatherer gatherer(label);
    gatherer.setDegradedAlerts(degradedAlerts);
    for (const StateEvent &event : events)
        gatherer.add(event, start);
    // All events were added at start, so this is the first moment at which the batch is due.
    const std::optional<Notification> notification = gatherer.take(start + AlertGatherer::quietMs);
    // When nothing is due, an empty notification comes back, and a row of texts() then fails on
    // its comparison instead of reading an empty optional.
    return notification ? *notification : Notification();
}
} // namespace

// The tests drive an AlertGatherer by hand: add() starts or extends a batch, nextDueMs() tells
// when it is due, and take() hands it over and empties the gatherer. The two data-driven tests
// check the wording, one of whole notifications and one of durations.
class TestAlertGatherer : public QObject
{
    Q_OBJECT

private slots:
    void manyDownsAtOnceMakeOneNotification();
    void batchesMoreThanTwoSecondsApartAreTwo();
    void continuousFlappingIsToldEveryTenSeconds();
    void eventsThatDoNotAlertArePassedOver();
    void texts_data();
    void texts();
    void durations_data();
    void durations();
};

void TestAlertGatherer::manyDownsAtOnceMakeOneNotification()
{
    AlertGatherer gatherer(label);
    // -1 stands for no batch waiting.
    QCOMPARE(gatherer.nextDueMs(), qint64(-1));
    // 48 targets over 1.88 s, as their results come in.
    for (int target = 1; target <= 48; ++target)
        gatherer.add(down(target), start + (target - 1) * 40);
    // The last of the 48 targets is added at (48 - 1) * 40 = 1880 ms. The due time is counted from
    // there and not from the first event, as each event starts the quiet time anew.
    const qint64 lastMs = start + 47 * 40;
    QCOMPARE(gatherer.nextDueMs(), lastMs + AlertGatherer::quietMs);
    // Asking one millisecond early must give nothing and also leave the batch whole, since the
    // next take() still expects all 48.
    QVERIFY(!gatherer.take(lastMs + AlertGatherer::quietMs - 1));

    const std::optional<Notification> notification = gatherer.take(lastMs + AlertGatherer::quietMs);
    QVERIFY(notification);
    QCOMPARE(notification->downCount, 48);
    QCOMPARE(notification->upCount, 0);
    // The count covers all targets, but three are named at most, and 等 marks that there are more.
    QCOMPARE(notification->summary,
             QStringLiteral("48 个目标中断：网关 (10.0.0.1)、服务器 (10.0.0.2)、10.0.0.3等"));
    QCOMPARE(notification->body, QString());
    QCOMPARE(gatherer.nextDueMs(), qint64(-1));
    QVERIFY(!gatherer.take(lastMs + 60 * second));
}

void TestAlertGatherer::batchesMoreThanTwoSecondsApartAreTwo()
{
    AlertGatherer gatherer(label);
    QStringList summaries;
    // The gap of 2500 ms is longer than the quiet time. The first batch is taken at 2000, before
    // the second event arrives, and the second is due at 2500 + 2000 = 4500.
    const QVector<qint64> times{start, start + 2500};
    // Steps of 100 ms hit both event times exactly, which contains() needs. Within a step the
    // event is added before the batch is asked for.
    for (qint64 nowMs = start; nowMs <= start + 10 * second; nowMs += 100) {
        if (times.contains(nowMs))
            gatherer.add(down(times.indexOf(nowMs) + 1), nowMs);
        if (const std::optional<Notification> notification = gatherer.take(nowMs))
            summaries.append(QStringLiteral("%1 %2").arg(nowMs - start).arg(notification->summary));
    }
    QCOMPARE(summaries, QStringList({QStringLiteral("2000 目标中断：网关 (10.0.0.1)"),
                                     QStringLiteral("4500 目标中断：服务器 (10.0.0.2)")}));
}

void TestAlertGatherer::continuousFlappingIsToldEveryTenSeconds()
{
    // A target down and up again every second never falls quiet for 2 s.
    AlertGatherer gatherer(label);
    QVector<qint64> told;
    QStringList summaries;
    // The loop ends before 25 s, so the third batch, begun by the change at 22 s, is never told.
    for (qint64 nowMs = start; nowMs < start + 25 * second; nowMs += 100) {
        if ((nowMs - start) % second == 0) {
            // Even seconds go down and odd ones come up: 0 s down, 1 s up, 10 s down, 21 s up. As
            // add() comes before take(), the change at 10 s still belongs to the batch told at 10
            // s.
            const bool goesDown = (nowMs - start) / second % 2 == 0;
            gatherer.add(goesDown ? down(1) : up(1, second, 1), nowMs);
        }
        if (const std::optional<Notification> notification = gatherer.take(nowMs)) {
            told.append(nowMs - start);
            summaries.append(notification->summary);
        }
    }
    // The next batch begins with the change at 11 s.
    QCOMPARE(told, QVector<qint64>({10 * second, 21 * second}));
    // Each time by its latest change: down at 10 s, back at 21 s.
    QCOMPARE(summaries, QStringList({QStringLiteral("目标中断：网关 (10.0.0.1)"),
                                     QStringLiteral("目标恢复：网关 (10.0.0.1)")}));
}

void TestAlertGatherer::eventsThatDoNotAlertArePassedOver()
{
    AlertGatherer gatherer(label);
    // A target's first known state is no change to tell of, even when that state is down.
    StateEvent initial = change(1, State::Unknown, State::Down);
    initial.initial = true;
    gatherer.add(initial, start);
    // Degraded alerts are off until switched on, so this change starts no batch. The same change
    // is added again below with them on, and then it does.
    gatherer.add(change(2, State::Up, State::Degraded), start);
    QCOMPARE(gatherer.nextDueMs(), qint64(-1));

    gatherer.setDegradedAlerts(true);
    gatherer.add(change(2, State::Up, State::Degraded), start);
    QCOMPARE(gatherer.nextDueMs(), start + AlertGatherer::quietMs);
    // Clearing drops the waiting batch, and its due time with it.
    gatherer.clear();
    QCOMPARE(gatherer.nextDueMs(), qint64(-1));
}

void TestAlertGatherer::texts_data()
{
    QTest::addColumn<QVector<StateEvent>>("events");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    // The counts stand in the order down, up, degraded, normal, as texts() puts them together.
    QTest::addColumn<QVector<int>>("counts");

    QTest::newRow("one down") << QVector<StateEvent>{down(3)} << "目标中断：10.0.0.3" << ""
                              << QVector<int>{1, 0, 0, 0};
    // With a single recovery the body has room for the outage: 65 s are written as 1 分 5 秒.
    QTest::newRow("one recovery")
        << QVector<StateEvent>{up(1, 65 * second, 65)} << "目标恢复：网关 (10.0.0.1)"
        << "中断了 1 分 5 秒，丢失 65 个回复" << QVector<int>{0, 1, 0, 0};
    QTest::newRow("exactly three named in full")
        << QVector<StateEvent>{down(1), down(2), down(3)}
        << "3 个目标中断：网关 (10.0.0.1)、服务器 (10.0.0.2)、10.0.0.3" << ""
        << QVector<int>{3, 0, 0, 0};
    // The fourth target turns the list into three names and 等. Several recoveries get no outage
    // details, though each event carries them.
    QTest::newRow("several recoveries")
        << QVector<StateEvent>{up(3), up(4), up(5), up(6)}
        << "4 个目标恢复：10.0.0.3、10.0.0.4、10.0.0.5等" << "" << QVector<int>{0, 4, 0, 0};
    // The recovery is added first, yet the downs take the summary and the recovery moves to the
    // body. Its outage is 7380 s, that is 2 h and 3 min.
    QTest::newRow("downs and a recovery: the downs first")
        << QVector<StateEvent>{up(5, 2 * 3600 * second + 3 * 60 * second, 7380), down(3), down(4)}
        << "2 个目标中断：10.0.0.3、10.0.0.4"
        << "目标恢复：10.0.0.5，中断了 2 小时 3 分，丢失 7380 个回复" << QVector<int>{2, 1, 0, 0};
    // Target 1 counts once, as a recovery: its earlier down is replaced, so the counts are 1 and 1
    // and not 2 and 1.
    QTest::newRow("down and back within the batch: told by the latest")
        << QVector<StateEvent>{down(1), down(2), up(1, 4 * second, 4)}
        << "目标中断：服务器 (10.0.0.2)" << "目标恢复：网关 (10.0.0.1)，中断了 4 秒，丢失 4 个回复"
        << QVector<int>{1, 1, 0, 0};
    QTest::newRow("degraded") << QVector<StateEvent>{change(1, State::Up, State::Degraded)}
                              << "目标丢包/延迟高：网关 (10.0.0.1)" << ""
                              << QVector<int>{0, 0, 1, 0};
    // Degraded to up is counted as back to normal and not as a recovery, as there was no outage to
    // report.
    QTest::newRow("back to normal") << QVector<StateEvent>{change(1, State::Degraded, State::Up)}
                                    << "目标恢复正常：网关 (10.0.0.1)" << ""
                                    << QVector<int>{0, 0, 0, 1};
    // The events are added in nearly the reverse of the order they are told in: down, recovery,
    // degraded, normal. The first kind present fills the summary, the others get a body line each.
    QTest::newRow("every kind")
        << QVector<StateEvent>{change(3, State::Degraded, State::Up),
                               change(4, State::Up, State::Degraded),
                               change(5, State::Up, State::Degraded), up(6), down(7)}
        << "目标中断：10.0.0.7"
        << "目标恢复：10.0.0.6，中断了 3 秒，丢失 3 个回复\n"
           "2 个目标丢包/延迟高：10.0.0.4、10.0.0.5\n"
           "目标恢复正常：10.0.0.3"
        << QVector<int>{1, 1, 2, 1};
}

void TestAlertGatherer::texts()
{
    QFETCH(QVector<StateEvent>, events);
    QFETCH(QVector<int>, counts);
    // Degraded alerts are on for all rows, or the degraded ones would gather nothing.
    const Notification notification = gathered(events, true);
    QTEST(notification.summary, "summary");
    QTEST(notification.body, "body");
    QCOMPARE(QVector<int>({notification.downCount, notification.upCount,
                           notification.degradedCount, notification.normalCount}),
             counts);
}

void TestAlertGatherer::durations_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << qint64(0) << "0 秒";
    // A negative duration is shown as zero.
    QTest::newRow("a clock set back") << qint64(-5000) << "0 秒";
    QTest::newRow("rounded down") << qint64(45499) << "45 秒";
    // Rounding to whole seconds comes before the split into minutes: 59500 ms become 60 s and so 1
    // 分 0 秒, never 60 秒.
    QTest::newRow("rounded up to a minute") << qint64(59500) << "1 分 0 秒";
    QTest::newRow("minutes") << qint64(65000) << "1 分 5 秒";
    QTest::newRow("just under an hour") << qint64(3599000) << "59 分 59 秒";
    QTest::newRow("an hour") << qint64(3600000) << "1 小时 0 分";
    // From an hour on the seconds are dropped and not rounded: 26 h 3 min 59 s stay at 3 minutes.
    QTest::newRow("hours") << qint64((26 * 3600 + 3 * 60 + 59) * 1000) << "26 小时 3 分";
}

void TestAlertGatherer::durations()
{
    QFETCH(qint64, ms);
    QTEST(AlertText::duration(ms), "text");
}

QTEST_GUILESS_MAIN(TestAlertGatherer)
#include "tst_alertgatherer.moc"
