// SPDX-License-Identifier: MIT
// The results' one way to the target states and the metrics: both kept in
// step, the up series following the state, a forgotten target's series gone.
#include <QtTest>

#include "monitoring/targetfeed.h"
#include "support/exposition.h"
#include "support/netns.h"
#include "support/resultsequence.h"

using Exposition::sampleValue;

namespace {
const QString target = QStringLiteral("127.1.2.10");
// The latency handed to result() for a probe that got no answer; zero or more is a reply time in
// milliseconds.
constexpr int lost = -1;

// Builds the series text as the exposition writes it, with target before name. The name label is
// there even when it is empty, so a lookup without a name finds just the unnamed series.
QByteArray series(const char *family, const QByteArray &name = QByteArray())
{
    return QByteArray(family) + "{target=\"" + target.toLatin1() + "\",name=\"" + name + "\"}";
}

QByteArray exposition(const TargetFeed &feed)
{
    return feed.metrics().exposition();
}
} // namespace

// Each test drives its own TargetFeed with made-up results and timestamps, then compares the two
// things it feeds: the state held by monitor() and the text from metrics(). Apart from the
// listening test, nothing here touches the network.
class TestTargetFeed : public QObject
{
    Q_OBJECT

private slots:
    void statesAndCountersTogether_data();
    void statesAndCountersTogether();
    void stopMakesTheStateUnknown();
    void forgetDropsStateAndSeries();
    void unprobedTargetsShowDown();
    void nameLabel();
    void nameSource();
    void forgottenThenBack();
    void rulesReachTheMonitor();
    void listensOnlyWhenAsked();
};

void TestTargetFeed::statesAndCountersTogether_data()
{
    QTest::addColumn<QList<int>>("latencies");
    QTest::addColumn<State>("state");
    QTest::addColumn<QByteArray>("up"); // null: no up series
    QTest::addColumn<QByteArray>("probes");
    QTest::addColumn<QByteArray>("replies");

    QTest::newRow("nothing yet") << QList<int>{} << State::Unknown << QByteArray() << QByteArray()
                                 << QByteArray();
    QTest::newRow("one answer: up") << QList<int>{20} << State::Up << QByteArray("1") << QByteArray("1")
                                    << QByteArray("1");
    // Under the default rules two losses in a row are not enough for Down, so there is no up
    // series yet, though both probes are already counted.
    QTest::newRow("two losses: still unknown")
        << QList<int>{lost, lost} << State::Unknown << QByteArray() << QByteArray("2") << QByteArray("0");
    QTest::newRow("three losses: down")
        << QList<int>{lost, lost, lost} << State::Down << QByteArray("0") << QByteArray("3") << QByteArray("0");
    // One answer ends Down at once. The counters keep the losses: four probes, one reply.
    QTest::newRow("down, then back up")
        << QList<int>{lost, lost, lost, 5} << State::Up << QByteArray("1") << QByteArray("4")
        << QByteArray("1");
}

void TestTargetFeed::statesAndCountersTogether()
{
    QFETCH(QList<int>, latencies);
    QFETCH(State, state);
    QFETCH(QByteArray, up);
    QFETCH(QByteArray, probes);
    QFETCH(QByteArray, replies);

    TargetFeed feed;
    feed.probingStarted();
    qint64 time = 1000;
    // The time moves on before each call, so results come one second apart, the first at 2000.
    for (int latency : latencies)
        feed.result(target, latency, time += 1000);
    QCOMPARE(feed.monitor().state(target), state);
    const QByteArray text = exposition(feed);
    // A series that is not in the text reads as an empty value, which is what the null columns of
    // the data table compare equal to.
    QCOMPARE(sampleValue(text, series("zentiro_target_up")), up);
    QCOMPARE(sampleValue(text, series("zentiro_probes_total")), probes);
    QCOMPARE(sampleValue(text, series("zentiro_replies_total")), replies);
}

void TestTargetFeed::stopMakesTheStateUnknown()
{
    TargetFeed feed;
    feed.probingStarted();
    // result() returns the state changes it caused; a first answer takes the target from Unknown
    // to Up, a single event.
    const QVector<StateEvent> events = feed.result(target, 3, 1000);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().to, State::Up);
    feed.probingStopped();
    QCOMPARE(feed.monitor().state(target), State::Unknown);
    const QByteArray text = exposition(feed);
    QCOMPARE(sampleValue(text, series("zentiro_target_up")), QByteArray());
    // The counters carry on across a stop.
    QCOMPARE(sampleValue(text, series("zentiro_probes_total")), QByteArray("1"));
}

void TestTargetFeed::unprobedTargetsShowDown()
{
    TargetFeed feed;
    // Without a count, as in the window, there is no such series.
    QCOMPARE(sampleValue(exposition(feed), "zentiro_targets_unprobed"), QByteArray());
    feed.probingStarted();
    // Stands in for a result: the target gets an up series of 0 and a probe counter of 0, though
    // nothing was sent to it.
    feed.notProbed({target});
    QByteArray text = exposition(feed);
    QCOMPARE(sampleValue(text, series("zentiro_target_up")), QByteArray("0"));
    QCOMPARE(sampleValue(text, series("zentiro_probes_total")), QByteArray("0"));
    QCOMPARE(sampleValue(text, "zentiro_targets_unprobed"), QByteArray("1"));
    QVERIFY(text.contains("# TYPE zentiro_targets_unprobed gauge\n"));
    // Once probing stops, nothing is unprobed any more.
    feed.probingStopped();
    // The two series end differently. The target's up series goes away with its state, while the
    // count of unprobed targets stays and falls to 0.
    text = exposition(feed);
    QCOMPARE(sampleValue(text, series("zentiro_target_up")), QByteArray());
    QCOMPARE(sampleValue(text, "zentiro_targets_unprobed"), QByteArray("0"));
}

void TestTargetFeed::forgetDropsStateAndSeries()
{
    TargetFeed feed;
    feed.probingStarted();
    feed.result(target, 3, 1000);
    feed.forget(target);
    QCOMPARE(feed.monitor().state(target), State::Unknown);
    // Searches for the bare address, so a leftover series of any family or name label would be
    // found.
    QVERIFY(!exposition(feed).contains(target.toLatin1()));
}

void TestTargetFeed::nameLabel()
{
    TargetFeed feed;
    feed.probingStarted();
    // Naming a target is enough to create its counters, at 0, before any result comes in.
    feed.setName(target, QStringLiteral("printer"));
    QCOMPARE(sampleValue(exposition(feed), series("zentiro_probes_total", "printer")), QByteArray("0"));
    feed.result(target, 3, 1000);
    QCOMPARE(sampleValue(exposition(feed), series("zentiro_probes_total", "printer")), QByteArray("1"));
    // A renamed target's series carries the new name and its counts.
    feed.setName(target, QStringLiteral("laser"));
    // The count goes on from 1 to 2 under the new label; a rename does not start the counters
    // again.
    feed.result(target, 3, 2000);
    QCOMPARE(sampleValue(exposition(feed), series("zentiro_probes_total", "laser")), QByteArray("2"));
}

// A target first seen takes its label from the name source, after a restart
// too, when a rename may have passed the feed by.
void TestTargetFeed::nameSource()
{
    TargetFeed feed;
    QString name = QStringLiteral("网关");
    // The lambda holds name by reference, so the assignment further down changes what the source
    // answers without the feed being told.
    feed.setNameSource([&name](const QString &address) { return address == target ? name : QString(); });
    feed.probingStarted();
    feed.result(target, 3, 1000);
    QCOMPARE(sampleValue(exposition(feed), series("zentiro_probes_total", "网关")), QByteArray("1"));
    feed.probingStopped();
    name = QStringLiteral("路由器");
    // The new label shows after a restart because the feed asks the source again. The counter
    // still goes from 1 to 2, as a stop keeps the counts.
    feed.probingStarted();
    feed.result(target, 3, 2000);
    QCOMPARE(sampleValue(exposition(feed), series("zentiro_probes_total", "路由器")), QByteArray("2"));
}

// A target forgotten and listed again counts from nothing in a new series.
void TestTargetFeed::forgottenThenBack()
{
    TargetFeed feed;
    feed.probingStarted();
    feed.result(target, 3, 1000);
    feed.result(target, lost, 2000);
    feed.forget(target);
    // After forget() this result is the target's first, so both counters read 1. Had the old
    // counts stayed, they would read 3 probes and 2 replies.
    feed.result(target, 4, 3000);
    const QByteArray text = exposition(feed);
    QCOMPARE(sampleValue(text, series("zentiro_probes_total")), QByteArray("1"));
    QCOMPARE(sampleValue(text, series("zentiro_replies_total")), QByteArray("1"));
}

void TestTargetFeed::rulesReachTheMonitor()
{
    TargetFeed feed;
    StateRules rules;
    // One loss is now enough for Down, where the default rules need three. A Down after the single
    // loss below thus proves that the rules arrived.
    rules.downAfter = 1;
    feed.setRules(rules);
    feed.probingStarted();
    feed.result(target, lost, 1000);
    QCOMPARE(feed.monitor().state(target), State::Down);
    QCOMPARE(sampleValue(exposition(feed), series("zentiro_target_up")), QByteArray("0"));
}

void TestTargetFeed::listensOnlyWhenAsked()
{
    // A fixed port, free only in the test's own namespace.
    ZENTIRO_REQUIRE_NETNS();
    TargetFeed feed;
    // Port 0 means that the feed is not listening, both before listen() and after stopListening().
    QCOMPARE(feed.listeningPort(), 0);
    QString error;
    QVERIFY2(feed.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    QCOMPARE(feed.listeningPort(), TestNetwork::listenPort);
    feed.stopListening();
    QCOMPARE(feed.listeningPort(), 0);
    // Text that is no address makes listen() return false and fill in the error instead of opening
    // a port.
    QVERIFY(!feed.listen(QStringLiteral("nowhere"), &error));
    QVERIFY(!error.isEmpty());
}

// The listening test needs an application object for its socket but no window system, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTargetFeed)
#include "tst_targetfeed.moc"
