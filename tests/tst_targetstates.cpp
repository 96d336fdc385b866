// SPDX-License-Identifier: MIT
#include "alerts/alerttext.h"
#include "alerts/targetstates.h"
#include "support/resultsequence.h"

#include <QtTest>

namespace {
// Checks the monitor that keeps one state per address and turns ping results into timed events,
// along with the rule for which events alert and the names shown for states. feed() plays a
// written sequence for one address at one result a second and collects the events. The tests then
// look at those events, or ask the monitor for states and counts. The monitor carries its state
// from one feed() to the next, so the order of calls within a test matters.
constexpr qint64 second = 1000;
constexpr qint64 start = 1709251200000; // 2024-03-01T00:00:00Z
const QString targetA = QStringLiteral("10.0.0.1");
const QString targetB = QStringLiteral("10.0.0.2");

// One result a second from startMs; the events they made.
QVector<StateEvent> feed(TargetStates &monitor, const QString &address, const QString &results,
                         qint64 startMs = start)
{
    // Results that change nothing add no event, so the list is usually much shorter than the
    // sequence: twenty answers give one. The time of result n is startMs plus n seconds.
    QVector<StateEvent> events;
    const QVector<int> latencies = ResultSequence::parse(results);
    for (int index = 0; index < latencies.size(); ++index)
        events += monitor.result(address, latencies.at(index), startMs + index * second);
    return events;
}

// Builds an event with nothing but the transition filled in. The other fields keep their defaults,
// which is enough for alerts().
StateEvent change(State from, State to, bool initial = false)
{
    StateEvent event;
    event.from = from;
    event.to = to;
    event.initial = initial;
    return event;
}
} // namespace

class TestTargetStates : public QObject
{
    Q_OBJECT

private slots:
    void theFirstStateIsInitial_data();
    void theFirstStateIsInitial();
    void aRecoveryCarriesItsOutage_data();
    void aRecoveryCarriesItsOutage();
    void stopAndRestartBeginAgain();
    void forgetWhileDownEndsWithoutAnEvent();
    void countsTargetsByState();
    void newRulesApplyToEveryTarget();
    void whichChangesAlert_data();
    void whichChangesAlert();
    void stateNames_data();
    void stateNames();
};

void TestTargetStates::theFirstStateIsInitial_data()
{
    QTest::addColumn<QString>("results");
    QTest::addColumn<State>("state");
    QTest::addColumn<qint64>("timeMs");

    QTest::newRow("up") << "5" << State::Up << start;
    // The third loss makes it down, and that is index 2, so the event is stamped two seconds after
    // the start. The fourth loss adds no event.
    QTest::newRow("all lost from the start") << "4*-" << State::Down << start + 2 * second;
    QTest::newRow("many answers, one change") << "20*5" << State::Up << start;
}

void TestTargetStates::theFirstStateIsInitial()
{
    QFETCH(QString, results);
    QFETCH(State, state);
    TargetStates monitor;
    const QVector<StateEvent> events = feed(monitor, targetA, results);
    // QCOMPARE leaves the test when it fails, so first() below is reached only with an event in
    // the list.
    QCOMPARE(events.size(), 1);
    const StateEvent &event = events.first();
    QCOMPARE(event.address, targetA);
    QCOMPARE(event.from, State::Unknown);
    QCOMPARE(event.to, state);
    QVERIFY(event.initial);
    QTEST(event.timeMs, "timeMs");
    // The first state does not alert even with degraded alerts switched on, whether it is up or
    // down.
    QVERIFY(!alerts(event, true));
    QCOMPARE(monitor.state(targetA), state);
}

void TestTargetStates::aRecoveryCarriesItsOutage_data()
{
    QTest::addColumn<QString>("results");
    QTest::addColumn<qint64>("outageMs");
    QTest::addColumn<int>("lostReplies");

    // The outage runs from the first lost reply of the run that made it down.
    QTest::newRow("down from the start") << "4*- 5" << 4 * second << 4;
    // The loss at index 1 is followed by an answer and is not part of the outage. The outage
    // starts at index 3 and ends with the answer at index 68, which makes 65 seconds.
    QTest::newRow("after an earlier single loss") << "5 - 5 65*- 5" << 65 * second << 65;
    // The losses are at indices 1 to 3 and the recovery at 4. The down event comes only at index
    // 3, so the outage is longer than the one second between the two events.
    QTest::newRow("the three that made it down") << "5 3*- 5" << 3 * second << 3;
}

void TestTargetStates::aRecoveryCarriesItsOutage()
{
    QFETCH(QString, results);
    TargetStates monitor;
    const QVector<StateEvent> events = feed(monitor, targetA, results);
    QVERIFY(events.size() >= 2);
    // The last two events are used because the number before them differs: a target down from the
    // start has no up event first.
    const StateEvent &down = events.at(events.size() - 2);
    const StateEvent &recovery = events.last();
    QCOMPARE(down.to, State::Down);
    QCOMPARE(recovery.from, State::Down);
    QCOMPARE(recovery.to, State::Up);
    QVERIFY(!recovery.initial);
    // The recovery is the last result of each sequence. "5 3*- 5" has five results, so it falls
    // four seconds after the start.
    QCOMPARE(recovery.timeMs, start + (ResultSequence::parse(results).size() - 1) * second);
    QTEST(recovery.outageMs, "outageMs");
    QTEST(recovery.lostReplies, "lostReplies");
    QVERIFY(alerts(recovery, false));
}

void TestTargetStates::stopAndRestartBeginAgain()
{
    TargetStates monitor;
    monitor.startProbing();
    // The two events are the initial up and the change to down. The other tests feed results
    // without calling startProbing at all.
    QCOMPARE(feed(monitor, targetA, QStringLiteral("5 3*-")).size(), 2);
    QVERIFY(alerts(feed(monitor, targetA, QStringLiteral("5"), start + 10 * second).first(), false));
    // Stopping drops the state that the recovery had just set: the address reads as unknown and no
    // longer counts as up.
    monitor.stopProbing();
    QCOMPARE(monitor.state(targetA), State::Unknown);
    QCOMPARE(monitor.count(State::Up), 0);

    monitor.startProbing();
    const QVector<StateEvent> events = feed(monitor, targetA, QStringLiteral("5"));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().from, State::Unknown);
    // The target had a state before the stop, yet the first result afterwards is initial again, so
    // restarting does not raise an alert.
    QVERIFY(events.first().initial);
    // A run of losses begun before the pause does not count after it.
    QVERIFY(feed(monitor, targetA, QStringLiteral("- -")).isEmpty());
}

void TestTargetStates::forgetWhileDownEndsWithoutAnEvent()
{
    TargetStates monitor;
    feed(monitor, targetA, QStringLiteral("5 3*-"));
    feed(monitor, targetB, QStringLiteral("5"));
    QCOMPARE(monitor.count(State::Down), 1);

    // The target is forgotten in the middle of an outage. Its place in the down count has to go
    // with it, and the other target must keep its state.
    monitor.forget(targetA);
    QCOMPARE(monitor.state(targetA), State::Unknown);
    QCOMPARE(monitor.count(State::Down), 0);
    QCOMPARE(monitor.state(targetB), State::Up);
    // Results for the address again (edited back) start over.
    const QVector<StateEvent> events = feed(monitor, targetA, QStringLiteral("5"));
    QCOMPARE(events.size(), 1);
    QVERIFY(events.first().initial);
}

void TestTargetStates::countsTargetsByState()
{
    TargetStates monitor;
    feed(monitor, targetA, QStringLiteral("5 3*-"));
    feed(monitor, targetB, QStringLiteral("5"));
    feed(monitor, QStringLiteral("10.0.0.3"), QStringLiteral("5 3*- 5"));
    // A single loss is too little to decide on, so this target is known to the monitor but its
    // state is still unknown.
    feed(monitor, QStringLiteral("10.0.0.4"), QStringLiteral("-"));
    QCOMPARE(monitor.count(State::Up), 2);
    QCOMPARE(monitor.count(State::Down), 1);
    QCOMPARE(monitor.count(State::Degraded), 0);
    QCOMPARE(monitor.count(State::Unknown), 1);
    // Asking about an address never seen gives unknown as well, but does not register it: it is
    // missing from the count above and from the list of addresses below.
    QCOMPARE(monitor.state(QStringLiteral("10.0.0.9")), State::Unknown);
    QStringList addresses = monitor.addresses();
    // Sorted first so that the check does not depend on the order in which the monitor lists its
    // targets.
    addresses.sort();
    QCOMPARE(addresses, QStringList({targetA, targetB, QStringLiteral("10.0.0.3"),
                                     QStringLiteral("10.0.0.4")}));
    // Forgetting a target takes it from its state's count; one never seen changes nothing.
    monitor.forget(QStringLiteral("10.0.0.9"));
    // Each of these was the only target in its state, so both counts fall to zero, while the two
    // that are up stay.
    monitor.forget(QStringLiteral("10.0.0.4"));
    monitor.forget(targetA);
    QCOMPARE(monitor.count(State::Unknown), 0);
    QCOMPARE(monitor.count(State::Down), 0);
    QCOMPARE(monitor.count(State::Up), 2);
}

void TestTargetStates::newRulesApplyToEveryTarget()
{
    TargetStates monitor;
    // One loss is already counted when the limit drops to two, so a single further loss is enough
    // for this target. The second one is first seen after the change and starts under the new
    // rules.
    feed(monitor, targetA, QStringLiteral("5 -"));
    StateRules rules;
    rules.downAfter = 2;
    monitor.setRules(rules);
    QCOMPARE(monitor.rules().downAfter, 2);
    QCOMPARE(feed(monitor, targetA, QStringLiteral("-")).first().to, State::Down);
    QCOMPARE(feed(monitor, targetB, QStringLiteral("- -")).first().to, State::Down);
}

void TestTargetStates::whichChangesAlert_data()
{
    QTest::addColumn<StateEvent>("event");
    QTest::addColumn<bool>("degradedAlerts");
    QTest::addColumn<bool>("alerts");

    // Going into or out of down alerts even with degraded alerts off, and leaving it for degraded
    // counts as a recovery too. Changes between up and degraded alert only when asked for, and
    // initial ones do not alert even then.
    QTest::newRow("down") << change(State::Up, State::Down) << false << true;
    QTest::newRow("down from degraded") << change(State::Degraded, State::Down) << false << true;
    QTest::newRow("recovered") << change(State::Down, State::Up) << false << true;
    QTest::newRow("recovered degraded") << change(State::Down, State::Degraded) << false << true;
    QTest::newRow("initially down") << change(State::Unknown, State::Down, true) << true << false;
    QTest::newRow("initially up") << change(State::Unknown, State::Up, true) << true << false;
    QTest::newRow("degraded, not asked") << change(State::Up, State::Degraded) << false << false;
    QTest::newRow("normal, not asked") << change(State::Degraded, State::Up) << false << false;
    QTest::newRow("degraded, asked") << change(State::Up, State::Degraded) << true << true;
    QTest::newRow("normal, asked") << change(State::Degraded, State::Up) << true << true;
}

void TestTargetStates::whichChangesAlert()
{
    QFETCH(StateEvent, event);
    QFETCH(bool, degradedAlerts);
    QTEST(alerts(event, degradedAlerts), "alerts");
}

void TestTargetStates::stateNames_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("name");

    // The names are plain string literals. QtTest reads those as UTF-8 when it turns them into a
    // QString, so this file has to stay in that encoding.
    QTest::newRow("unknown") << State::Unknown << "未知";
    QTest::newRow("up") << State::Up << "正常";
    QTest::newRow("degraded") << State::Degraded << "丢包/延迟高";
    QTest::newRow("down") << State::Down << "中断";
}

void TestTargetStates::stateNames()
{
    QFETCH(State, state);
    QTEST(AlertText::stateName(state), "name");
}

QTEST_GUILESS_MAIN(TestTargetStates)
#include "tst_targetstates.moc"
