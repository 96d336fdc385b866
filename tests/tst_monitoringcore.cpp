// SPDX-License-Identifier: MIT
// The results' one way to the histories, the target states and the metrics:
// all kept in step, the up series following the state, a forgotten target's
// state and series gone, replays not counted.
#include <QtTest>

#include "core/monitoringcore.h"
#include "support/exposition.h"
#include "support/netns.h"
#include "support/resultsequence.h"

using Exposition::sampleValue;

namespace {
// Feeds scripted results and window actions into a MonitoringCore, then reads back the monitor's
// state, the history's count and the metrics text to see that they agree. SteppedCore supplies a
// clock that moves only when a result is given, so event times can be compared exactly. The table
// test runs words through step(); the other tests call the core directly for signals, names, rules
// and the listening port. Results reach the state and the metrics only for a listed target while
// probing, but a kept history takes them without either.
const QString target = QStringLiteral("127.1.2.10");
const QString other = QStringLiteral("127.1.2.11");
constexpr int lost = -1;
constexpr qint64 startMs = 1000;
constexpr qint64 stepMs = 1000;

QByteArray series(const char *family, const QByteArray &name = QByteArray())
{
    return QByteArray(family) + "{target=\"" + target.toLatin1() + "\",name=\"" + name + "\"}";
}

QByteArray exposition(const MonitoringCore &core)
{
    return core.metrics().exposition();
}

// Returns -1 for no history, which keeps it apart from a history with nothing sent. Losses count
// as sent, so two of them give 2.
qint64 historySent(const MonitoringCore &core, const QString &address)
{
    const SampleHistory *history = core.histories().find(address);
    return history ? history->sinceStart().sent() : -1;
}

// A core whose clock moves a second with every result.
struct SteppedCore
{
    SteppedCore()
    {
        // The lambda reads timeMs at each call, so the core follows later steps. Set in the
        // constructor's body, it can't be called before timeMs, declared after core, has its first
        // value.
        core.setClock([this] { return timeMs; });
    }

    void result(const QString &address, int latency)
    {
        // Moved before the result is passed on, so the first result is stamped 2000, not 1000.
        timeMs += stepMs;
        core.result(address, latency);
    }

    // A step of a scenario: a latency, or a word for what the window does.
    void step(const QString &what)
    {
        // Words are matched before numbers. A new word needs its own branch: in the last one
        // toInt() turns unknown text into 0, which would pass as an answer in 0 ms.
        if (what == QLatin1String("start")) {
            core.probingStarted();
        } else if (what == QLatin1String("stop")) {
            core.probingStopped();
        } else if (what == QLatin1String("list")) {
            core.setTargets({target});
        } else if (what == QLatin1String("unlist")) {
            // The new list replaces the old one, so listing only the other address removes the
            // target.
            core.setTargets({other});
        } else if (what == QLatin1String("histories off")) {
            core.setHistoriesKept(false);
        } else if (what == QLatin1String("drop")) {
            core.dropHistory(target);
        } else if (what.startsWith(QLatin1String("replay "))) {
            // Has to live across the result() call; it ends with this branch, and the next step
            // counts again. The number starts after the seven characters of "replay ", so "replay
            // -1" gives a loss.
            const MonitoringCore::Pause replaying(core);
            result(target, what.mid(7).toInt());
        } else {
            result(target, what.toInt());
        }
    }

    MonitoringCore core;
    qint64 timeMs = startMs;
};
} // namespace

class TestMonitoringCore : public QObject
{
    Q_OBJECT

private slots:
    void resultsInStatesHistoriesAndMetricsOut_data();
    void resultsInStatesHistoriesAndMetricsOut();
    void changesAreLoggedAndSignalled();
    void unprobedTargetsShowDown();
    void nameLabel();
    void nameSource();
    void forgottenThenBack();
    void droppedHistoryIsAnnounced();
    void rulesReachTheMonitor();
    void listensOnlyWhenAsked();
};

void TestMonitoringCore::resultsInStatesHistoriesAndMetricsOut_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<State>("state");
    QTest::addColumn<qint64>("sent");     // -1: no history
    QTest::addColumn<QByteArray>("up");      // null: no up series
    QTest::addColumn<QByteArray>("probes");  // null: no series at all
    QTest::addColumn<QByteArray>("replies");

    // Rows that begin otherwise do so to leave out the listing or to switch the histories off
    // first.
    const QStringList probing{QStringLiteral("list"), QStringLiteral("start")};
    QTest::newRow("nothing yet") << probing << State::Unknown << qint64(-1) << QByteArray() << QByteArray()
                                 << QByteArray();
    QTest::newRow("one answer: up") << probing + QStringList{"20"} << State::Up << qint64(1) << QByteArray("1")
                                    << QByteArray("1") << QByteArray("1");
    // Under the default rules a target goes down at the third loss in a row. Until its state is
    // known it has no up series, though its two probes are already counted.
    QTest::newRow("two losses: still unknown")
        << probing + QStringList{"-1", "-1"} << State::Unknown << qint64(2) << QByteArray() << QByteArray("2")
        << QByteArray("0");
    QTest::newRow("three losses: down") << probing + QStringList{"-1", "-1", "-1"} << State::Down << qint64(3)
                                        << QByteArray("0") << QByteArray("3") << QByteArray("0");
    // One answer is enough to come back up: four sent, one reply.
    QTest::newRow("down, then back up") << probing + QStringList{"-1", "-1", "-1", "5"} << State::Up << qint64(4)
                                        << QByteArray("1") << QByteArray("4") << QByteArray("1");
    // The counters and the history carry on across a stop; the state does not.
    QTest::newRow("probing stopped") << probing + QStringList{"3", "stop"} << State::Unknown << qint64(1)
                                     << QByteArray() << QByteArray("1") << QByteArray("1");
    // The 4 raises the history to two sent, while the probe counter stays at the one result from
    // before the stop.
    QTest::newRow("stopped: results join the history only")
        << probing + QStringList{"3", "stop", "4"} << State::Unknown << qint64(2) << QByteArray()
        << QByteArray("1") << QByteArray("1");
    // The loss after the restart is the first of a new run, not the fourth of the old one, so the
    // state stays unknown. The counter does carry on, to 4.
    QTest::newRow("started again from unknown")
        << probing + QStringList{"-1", "-1", "-1", "stop", "start", "-1"} << State::Unknown << qint64(4)
        << QByteArray() << QByteArray("4") << QByteArray("0");
    QTest::newRow("not listed: history only") << QStringList{"start", "7"} << State::Unknown << qint64(1)
                                              << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("target removed: state and series go, history stays")
        << probing + QStringList{"3", "unlist"} << State::Unknown << qint64(1) << QByteArray() << QByteArray()
        << QByteArray();
    // The late result makes the history two sent and must not bring the removed series back.
    QTest::newRow("removed target's late result") << probing + QStringList{"3", "unlist", "4"} << State::Unknown
                                                  << qint64(2) << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("history dropped, state kept") << probing + QStringList{"3", "drop"} << State::Up << qint64(-1)
                                                 << QByteArray("1") << QByteArray("1") << QByteArray("1");
    // The new history starts at one, whereas the counters go on from one to two.
    QTest::newRow("history dropped, then a result")
        << probing + QStringList{"3", "drop", "4"} << State::Up << qint64(1) << QByteArray("1") << QByteArray("2")
        << QByteArray("2");
    // Three losses would have turned the target down, had they counted.
    QTest::newRow("replays are not results") << probing + QStringList{"3", "replay -1", "replay -1", "replay -1"}
                                             << State::Up << qint64(1) << QByteArray("1") << QByteArray("1")
                                             << QByteArray("1");
    QTest::newRow("histories not kept") << QStringList{"histories off", "list", "start", "3"} << State::Up
                                        << qint64(-1) << QByteArray("1") << QByteArray("1") << QByteArray("1");
    // The replayed 3 would have set the state to up and counted a reply; only the loss after it is
    // seen.
    QTest::newRow("results after a replay count") << probing + QStringList{"replay 3", "-1"} << State::Unknown
                                                  << qint64(1) << QByteArray() << QByteArray("1")
                                                  << QByteArray("0");
}

void TestMonitoringCore::resultsInStatesHistoriesAndMetricsOut()
{
    QFETCH(QStringList, steps);
    QFETCH(State, state);
    QFETCH(qint64, sent);
    QFETCH(QByteArray, up);
    QFETCH(QByteArray, probes);
    QFETCH(QByteArray, replies);

    SteppedCore stepped;
    // qAsConst keeps the loop from detaching the shared list, which would copy it.
    for (const QString &step : qAsConst(steps))
        stepped.step(step);
    const MonitoringCore &core = stepped.core;
    QCOMPARE(core.monitor().state(target), state);
    QCOMPARE(historySent(core, target), sent);
    // Taken once, so the three values below come from the same moment.
    const QByteArray text = exposition(core);
    QCOMPARE(sampleValue(text, series("zentiro_target_up")), up);
    QCOMPARE(sampleValue(text, series("zentiro_probes_total")), probes);
    QCOMPARE(sampleValue(text, series("zentiro_replies_total")), replies);
}

// A change of state is one event, stamped with the core's clock, and the
// views hear of it once.
void TestMonitoringCore::changesAreLoggedAndSignalled()
{
    SteppedCore stepped;
    MonitoringCore &core = stepped.core;
    // The spies are attached before setTargets(), or its signal would be missed.
    QSignalSpy states(&core, &MonitoringCore::statesChanged);
    QSignalSpy events(&core, &MonitoringCore::eventsChanged);
    QSignalSpy targets(&core, &MonitoringCore::targetsChanged);
    core.setTargets({target});
    QCOMPARE(targets.count(), 1);
    core.probingStarted();
    QVERIFY(core.isProbing());
    // Listing and starting may already have signalled, so the checks below compare against this
    // count.
    const int statesBefore = states.count();
    stepped.result(target, 3);
    stepped.result(target, 4);
    // The first answer takes the state from unknown to up; the second changes nothing and adds
    // neither a signal nor an event.
    QCOMPARE(states.count(), statesBefore + 1);
    QCOMPARE(events.count(), 1);
    QCOMPARE(core.events().size(), 1);
    const StateEvent &event = core.events().at(0);
    QCOMPARE(event.address, target);
    QCOMPARE(event.to, State::Up);
    // 1000 + 1000 = 2000, the time of the first answer; the second came at 3000.
    QCOMPARE(event.timeMs, startMs + stepMs);
    core.probingStopped();
    QVERIFY(!core.isProbing());
    // Stopping takes the target from up to unknown, which the views hear of as one more change.
    QCOMPARE(states.count(), statesBefore + 2);
    QCOMPARE(core.monitor().count(State::Up), 0);
}

void TestMonitoringCore::unprobedTargetsShowDown()
{
    MonitoringCore core;
    // Without a count, as in the window, there is no such series.
    QCOMPARE(sampleValue(exposition(core), "zentiro_targets_unprobed"), QByteArray());
    core.probingStarted();
    // The target was never listed here, yet this gives it series: down with no probes counted,
    // unlike a target that went down through losses.
    core.notProbed({target});
    QByteArray text = exposition(core);
    QCOMPARE(sampleValue(text, series("zentiro_target_up")), QByteArray("0"));
    QCOMPARE(sampleValue(text, series("zentiro_probes_total")), QByteArray("0"));
    QCOMPARE(sampleValue(text, "zentiro_targets_unprobed"), QByteArray("1"));
    QVERIFY(text.contains("# TYPE zentiro_targets_unprobed gauge\n"));
    // Once probing stops, nothing is unprobed any more.
    core.probingStopped();
    text = exposition(core);
    QCOMPARE(sampleValue(text, series("zentiro_target_up")), QByteArray());
    // After the stop the count remains as 0, while the target's own up series is gone. Before the
    // first count there was no such series at all.
    QCOMPARE(sampleValue(text, "zentiro_targets_unprobed"), QByteArray("0"));
}

void TestMonitoringCore::nameLabel()
{
    SteppedCore stepped;
    MonitoringCore &core = stepped.core;
    core.setTargets({target});
    core.probingStarted();
    core.setName(target, QStringLiteral("printer"));
    // Naming the target is enough for a series at 0; no result has come yet.
    QCOMPARE(sampleValue(exposition(core), series("zentiro_probes_total", "printer")), QByteArray("0"));
    stepped.result(target, 3);
    QCOMPARE(sampleValue(exposition(core), series("zentiro_probes_total", "printer")), QByteArray("1"));
    // A renamed target's series carries the new name and its counts.
    core.setName(target, QStringLiteral("laser"));
    stepped.result(target, 3);
    // The count reaches 2 only if the rename kept the first result; a series started afresh would
    // show 1.
    QCOMPARE(sampleValue(exposition(core), series("zentiro_probes_total", "laser")), QByteArray("2"));
}

// A target first seen takes its label from the name source, after a restart
// too, when a rename may have passed the core by.
void TestMonitoringCore::nameSource()
{
    SteppedCore stepped;
    MonitoringCore &core = stepped.core;
    QString name = QStringLiteral("网关");
    // Captures name by reference, so the assignments below change what the core gets the next time
    // it asks, without a setName().
    core.setNameSource([&name](const QString &address) { return address == target ? name : QString(); });
    core.setTargets({target});
    core.probingStarted();
    stepped.result(target, 3);
    QCOMPARE(sampleValue(exposition(core), series("zentiro_probes_total", "网关")), QByteArray("1"));
    core.probingStopped();
    // Changed while probing is stopped and without telling the core: the new label has to come
    // from asking the source again, and the count still goes on from 1 to 2.
    name = QStringLiteral("路由器");
    core.probingStarted();
    stepped.result(target, 3);
    QCOMPARE(sampleValue(exposition(core), series("zentiro_probes_total", "路由器")), QByteArray("2"));
    // Told of a rename, the series carry it at once.
    name = QStringLiteral("交换机");
    core.nameTargets();
    // No result came in between, so the count stays at 2 and only the label differs.
    QCOMPARE(sampleValue(exposition(core), series("zentiro_probes_total", "交换机")), QByteArray("2"));
}

// A target forgotten and listed again counts from nothing in a new series.
void TestMonitoringCore::forgottenThenBack()
{
    SteppedCore stepped;
    MonitoringCore &core = stepped.core;
    core.setTargets({target});
    core.probingStarted();
    stepped.result(target, 3);
    stepped.result(target, lost);
    // Probing goes on; emptying the list is what forgets the target.
    core.setTargets({});
    core.setTargets({target});
    stepped.result(target, 4);
    const QByteArray text = exposition(core);
    QCOMPARE(sampleValue(text, series("zentiro_probes_total")), QByteArray("1"));
    QCOMPARE(sampleValue(text, series("zentiro_replies_total")), QByteArray("1"));
    // The history spans both listings: 3, lost and 4 make three sent, where the new series counts
    // only the last.
    QCOMPARE(historySent(core, target), qint64(3));
}

// The views see a dropped history while it is still there, once.
void TestMonitoringCore::droppedHistoryIsAnnounced()
{
    SteppedCore stepped;
    MonitoringCore &core = stepped.core;
    qint64 sentWhenAnnounced = -1;
    // Sender and receiver share a thread, so the lambda runs inside dropHistory(). Reading 2 there
    // shows the history still existed; once removed it would read -1.
    connect(&core, &MonitoringCore::historyDropping, this,
            [&](const QString &address) { sentWhenAnnounced = historySent(core, address); });
    QSignalSpy dropping(&core, &MonitoringCore::historyDropping);
    // Neither listed nor probing, so these results go to the history alone.
    stepped.result(target, 3);
    stepped.result(target, 4);
    core.dropHistory(target);
    // With no history left to drop, the second call signals nothing.
    core.dropHistory(target);
    QCOMPARE(dropping.count(), 1);
    QCOMPARE(sentWhenAnnounced, qint64(2));
    QCOMPARE(historySent(core, target), qint64(-1));
}

void TestMonitoringCore::rulesReachTheMonitor()
{
    SteppedCore stepped;
    MonitoringCore &core = stepped.core;
    StateRules rules;
    // A single loss is now enough, where the default rules need three.
    rules.downAfter = 1;
    core.setRules(rules);
    core.setTargets({target});
    core.probingStarted();
    stepped.result(target, lost);
    QCOMPARE(core.monitor().state(target), State::Down);
    QCOMPARE(sampleValue(exposition(core), series("zentiro_target_up")), QByteArray("0"));
}

void TestMonitoringCore::listensOnlyWhenAsked()
{
    // A fixed port, free only in the test's own namespace.
    ZENTIRO_REQUIRE_NETNS();
    MonitoringCore core;
    // Port 0 stands for not listening, before listen() as well as after stopListening().
    QCOMPARE(core.listeningPort(), 0);
    QString error;
    QVERIFY2(core.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    QCOMPARE(core.listeningPort(), TestNetwork::listenPort);
    core.stopListening();
    QCOMPARE(core.listeningPort(), 0);
    // Text that is no address is refused with false and a message in error.
    QVERIFY(!core.listen(QStringLiteral("nowhere"), &error));
    QVERIFY(!error.isEmpty());
}

// A core application is enough: signals and metrics need no display.
QTEST_GUILESS_MAIN(TestMonitoringCore)
#include "tst_monitoringcore.moc"
