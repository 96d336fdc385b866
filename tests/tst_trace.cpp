// SPDX-License-Identifier: MIT
// Route traces over a real routed chain of private namespaces: the hops in
// order, a silent router, a router limiting its answers, a route replaced
// during the trace, and other pingers and traces at the same time.
#include "core/monitoringcore.h"
#include "probe/icmp/traceplatform.h"
#include "probe/icmp/wire.h"
#include "support/netns.h"
#include "support/routechain.h"
#include "trace/outagetracer.h"
#include "trace/tracesession.h"

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <memory>

namespace {

// Upper bound for a whole run of the program, not an expected duration.
constexpr int programTimeoutMs = 120000;
constexpr int traceTimeoutMs = 60000;
// Far longer than the minute a router's first answers may draw on:
// nothing comes back within a test.
constexpr int silentRateLimitMs = 1000000;
// A few answers at first, then one each four seconds while a probe comes
// each second.
constexpr int limitingRateLimitMs = 4000;
// At a probe each second this spans about three of the four-second limit intervals, so the router
// answers some probes and drops others.
constexpr int limitingRounds = 12;
// How long a socket must stay quiet before a test accepts that nothing is coming.
constexpr int quietWaitMs = 2000;

// One hop line of the report.
struct ReportHop
{
    // "*" for a hop that never answered.
    QString address;
    int sent = 0;
    // In percent, as printed, with one decimal.
    double loss = 0;
    bool limiting = false;
};

struct Report
{
    // Stays -1 unless the program finished in time, so a comparison with 0 also catches a timeout.
    int exitCode = -1;
    QString text;
    QVector<ReportHop> hops;
    QStringList addresses() const
    {
        QStringList result;
        for (const ReportHop &hop : hops)
            result << hop.address;
        return result;
    }
};

// Picks out the lines that look like hops and skips the rest, which stay readable in text. A line
// such as "2 * 2 100.0" gives address "*", 2 sent and 100 % loss. The hop number is matched but
// not kept: hops[1] is the second hop only because each hop has its line.
Report parse(const QString &text)
{
    Report report;
    report.text = text;
    static const QRegularExpression hopLine(
        QStringLiteral("^\\s*(\\d+)\\s+(\\S+)\\s+(\\d+)\\s+(\\d+\\.\\d)(.*)$"));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = hopLine.match(line);
        if (!match.hasMatch())
            continue;
        ReportHop hop;
        hop.address = match.captured(2);
        hop.sent = match.captured(3).toInt();
        hop.loss = match.captured(4).toDouble();
        hop.limiting = match.captured(5).contains(QLatin1String("rate-limited"));
        report.hops.append(hop);
    }
    return report;
}

// Returns without waiting, so that several traces can run side by side. The process belongs to the
// parent, whose destruction also kills a trace still running.
QProcess *startTrace(int rounds, QObject *parent)
{
    auto *process = new QProcess(parent);
    // Keeps error output out of the report that parse() reads.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start(QStringLiteral(ZENTIRO_PROGRAM),
                   { QStringLiteral("--trace"), RouteChain::target, QStringLiteral("--rounds"),
                     QString::number(rounds), QStringLiteral("--numeric") });
    return process;
}

// Waits for the end before reading, so the report is complete. On a timeout it returns an empty
// Report with exit code -1.
Report finish(QProcess *process)
{
    if (!process->waitForFinished(programTimeoutMs))
        return {};
    Report report = parse(QString::fromUtf8(process->readAllStandardOutput()));
    report.exitCode = process->exitCode();
    return report;
}

Report trace(int rounds)
{
    // Deletes the process on return; the report is already a copy by then.
    QObject owner;
    return finish(startTrace(rounds, &owner));
}

std::uint32_t networkOrder(const QString &address)
{
    return qToBigEndian(QHostAddress(address).toIPv4Address());
}

} // namespace

// Checks route tracing in two ways: by running the program and parsing its printed report, and by
// driving the session, socket and outage tracer directly where a test must act midway. All tests
// share one chain of routers and change its routes, links, rate limits or socket permission as
// they go. init() and cleanup() run around each data row and bring those settings back, so a new
// test that alters anything else in the chain must also restore it.
class TraceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hopsInOrder_data();
    void hopsInOrder();
    void silentRouterShowsStar();
    void limitingRouterIsNoPathLoss();
    void replacedRouteIsNoted();
    void othersAtOnceChangeNothing_data();
    void othersAtOnceChangeNothing();
    void foreignAnswersNeverCount_data();
    void foreignAnswersNeverCount();
    void outageKeepsItsPath();
    void badUsage_data();
    void badUsage();
};

void TraceTest::init()
{
    ZENTIRO_REQUIRE_NETNS();
    // The raw socket rows turn this off, so each test starts by turning it on again.
    QVERIFY(RouteChain::allowDatagramSockets(true));
}

void TraceTest::cleanup()
{
    if (!TestNetwork::available())
        return;
    // The link comes up before the route is set: Linux drops the routes of a link that goes down,
    // and a gateway can be used only over a link that is up.
    RouteChain::run(QStringLiteral("target"), { QStringLiteral("ip"), QStringLiteral("link"),
                                                QStringLiteral("set"), QStringLiteral("tr"), QStringLiteral("up") });
    // "replace" works whether the default route is still there or went away with the link.
    RouteChain::run(QStringLiteral("target"), { QStringLiteral("ip"), QStringLiteral("route"),
                                                QStringLiteral("replace"), QStringLiteral("default"),
                                                QStringLiteral("via"), QStringLiteral("203.0.113.5") });
    // 0 lifts the limit that the silent and limiting router tests set.
    RouteChain::setIcmpRateLimit(QStringLiteral("r2"), 0);
    // Undoes the detour through r2b made by replacedRouteIsNoted().
    RouteChain::run(QStringLiteral("r1"), RouteChain::throughR2);
}

void TraceTest::hopsInOrder_data()
{
    QTest::addColumn<bool>("datagram");
    QTest::newRow("datagram socket") << true;
    QTest::newRow("raw socket") << false;
}

void TraceTest::hopsInOrder()
{
    QFETCH(bool, datagram);
    QVERIFY(RouteChain::allowDatagramSockets(datagram));
    const Report report = trace(2);
    QCOMPARE(report.exitCode, 0);
    QCOMPARE(report.addresses(), RouteChain::path);
    for (const ReportHop &hop : report.hops) {
        // One probe per hop and round.
        QCOMPARE(hop.sent, 2);
        QCOMPARE(hop.loss, 0.0);
    }
}

void TraceTest::silentRouterShowsStar()
{
    QVERIFY(RouteChain::setIcmpRateLimit(QStringLiteral("r2"), silentRateLimitMs));
    const Report report = trace(2);
    QCOMPARE(report.exitCode, 0);
    QStringList expected = RouteChain::path;
    // r2 is the second hop, hence index 1. The hops behind it must still be found although it
    // stays silent.
    expected[1] = QStringLiteral("*");
    QCOMPARE(report.addresses(), expected);
    QCOMPARE(report.hops[1].loss, 100.0);
    // A router that never answers is silent, not limiting; the report must keep the two apart.
    QVERIFY(!report.hops[1].limiting);
}

void TraceTest::limitingRouterIsNoPathLoss()
{
    QVERIFY(RouteChain::setIcmpRateLimit(QStringLiteral("r2"), limitingRateLimitMs));
    const Report report = trace(limitingRounds);
    QCOMPARE(report.exitCode, 0);
    QCOMPARE(report.addresses(), RouteChain::path);
    // Both bounds are strict: no loss would mean that the limit never took hold, and full loss
    // would make this the silent router case.
    QVERIFY2(report.hops[1].loss > 0 && report.hops[1].loss < 100, qPrintable(report.text));
    QVERIFY2(report.hops[1].limiting, qPrintable(report.text));
    // The target answering every probe shows that the loss at r2 is not loss on the path.
    QCOMPARE(report.hops.last().loss, 0.0);
    QVERIFY(!report.hops.last().limiting);
}

void TraceTest::replacedRouteIsNoted()
{
    // Runs in this process rather than in the program, so that the route can be changed once the
    // session has seen the first one.
    TraceSession session(networkOrder(RouteChain::target), icmp::TracePlatform::system());
    session.setLookUpNames(false);
    session.start();
    // Reads the current path at each call. The index counts from 0, and a path still too short
    // gives an empty string.
    const auto hopAddress = [&session](int index) {
        const QVector<TracePath::Hop> &hops = session.path().path();
        return index < hops.size() ? TraceSession::addressText(hops[index].address) : QString();
    };
    // Waits for the full path of four hops over two rounds, so that a change noted later can only
    // come from the new route.
    QTRY_VERIFY_WITH_TIMEOUT(session.rounds() >= 2 && session.path().path().size() == 4, traceTimeoutMs);
    QCOMPARE(hopAddress(1), RouteChain::path[1]);
    QVERIFY(session.path().changes().isEmpty());

    QVERIFY(RouteChain::run(QStringLiteral("r1"), RouteChain::throughR2b));
    QTRY_VERIFY_WITH_TIMEOUT(!session.path().changes().isEmpty(), traceTimeoutMs);
    const TracePath::Change change = session.path().changes().first();
    // Hops in a change count from 1: hop 2 is index 1 of the path.
    QCOMPARE(change.hop, 2);
    QCOMPARE(TraceSession::addressText(change.before), RouteChain::path[1]);
    QCOMPARE(TraceSession::addressText(change.after), QStringLiteral("198.51.100.6"));
    QVERIFY(change.when.isValid());
    QCOMPARE(hopAddress(1), QStringLiteral("198.51.100.6"));
}

void TraceTest::othersAtOnceChangeNothing_data()
{
    hopsInOrder_data();
}

void TraceTest::othersAtOnceChangeNothing()
{
    QFETCH(bool, datagram);
    QVERIFY(RouteChain::allowDatagramSockets(datagram));
    constexpr int rounds = 5;
    QObject owner;
    // A pinger of the target and a second trace, both busy all along.
    QProcess pinger;
    // 40 pings at 0.2 s last about 8 s, longer than five rounds at one a second.
    pinger.start(QStringLiteral("ping"), { QStringLiteral("-q"), QStringLiteral("-i"), QStringLiteral("0.2"),
                                           QStringLiteral("-c"), QStringLiteral("40"), RouteChain::target });
    QVERIFY(pinger.waitForStarted());
    // Two more rounds than the own trace, so that it is still probing when the own one ends.
    QProcess *other = startTrace(rounds + 2, &owner);
    QProcess *own = startTrace(rounds, &owner);
    const Report report = finish(own);
    const Report otherReport = finish(other);
    pinger.kill();
    pinger.waitForFinished();
    for (const Report &each : { report, otherReport }) {
        QCOMPARE(each.exitCode, 0);
        QCOMPARE(each.addresses(), RouteChain::path);
        QVERIFY2(!each.text.contains(QLatin1String("Changed")), qPrintable(each.text));
        for (const ReportHop &hop : each.hops)
            QCOMPARE(hop.loss, 0.0);
    }
    // Only the own trace: the other one ran two rounds more.
    for (const ReportHop &hop : report.hops)
        QCOMPARE(hop.sent, rounds);
}

void TraceTest::foreignAnswersNeverCount_data()
{
    hopsInOrder_data();
}

// Another trace's request carrying the very sequence number this one waits
// for: its reply is not this trace's.
void TraceTest::foreignAnswersNeverCount()
{
    QFETCH(bool, datagram);
    QVERIFY(RouteChain::allowDatagramSockets(datagram));
    int error = 0;
    std::unique_ptr<icmp::TraceSocket> socket = icmp::TracePlatform::system().open(&error);
    QVERIFY2(socket, qPrintable(QString::number(error)));
    const std::uint32_t loopback = networkOrder(QStringLiteral("127.0.0.1"));
    constexpr std::uint16_t ownSequence = 777;
    // 778, the number after the one just answered. This socket never sends it, so a reply carrying
    // it can only belong to someone else.
    constexpr std::uint16_t awaited = ownSequence + 1;
    std::int64_t departure = 0;
    QVERIFY(socket->send(loopback, icmp::ipv4DefaultTtl, ownSequence, &departure));
    icmp::TraceAnswer answer;
    QCOMPARE(socket->receive(&answer, traceTimeoutMs), icmp::TraceSocket::Wait::Answer);
    QCOMPARE(answer.sequence, ownSequence);

    // A second trace of its own identifier asks with that sequence number.
    std::unique_ptr<icmp::TraceSocket> other = icmp::TracePlatform::system().open(&error);
    QVERIFY(other);
    QVERIFY(other->send(loopback, icmp::ipv4DefaultTtl, awaited, &departure));
    // Shows that the foreign reply did arrive, so the silence checked next is not for want of an
    // answer.
    QCOMPARE(other->receive(&answer, traceTimeoutMs), icmp::TraceSocket::Wait::Answer);
    QCOMPARE(answer.sequence, awaited);
    // Linux hands every raw ICMP socket a copy of each incoming reply, so the sequence number
    // alone cannot tell whose it is.
    QCOMPARE(socket->receive(&answer, quietWaitMs), icmp::TraceSocket::Wait::TimedOut);
}

// The target's own link goes down: its outage keeps the path up to r3.
void TraceTest::outageKeepsItsPath()
{
    MonitoringCore core;
    OutageTracer tracer(core, icmp::TracePlatform::system());
    core.setTargets({ RouteChain::target });
    core.probingStarted();
    // One good answer first, so that the losses below turn a working target into one that is down.
    core.result(RouteChain::target, 1);
    QVERIFY(RouteChain::run(QStringLiteral("target"), { QStringLiteral("ip"), QStringLiteral("link"),
                                                        QStringLiteral("set"), QStringLiteral("tr"),
                                                        QStringLiteral("down") }));
    // Read from the monitor's rules, so the test still fits if the threshold changes.
    const int lostToGoDown = core.monitor().rules().downAfter;
    for (int i = 0; i < lostToGoDown; ++i)
        core.result(RouteChain::target, -1);
    QCOMPARE(core.monitor().state(RouteChain::target), State::Down);
    // Counted once the target is down, so that the only event still to come is the tracer's note.
    const int before = core.events().size();

    QTRY_COMPARE_WITH_TIMEOUT(tracer.paths(RouteChain::target).size(), 1, traceTimeoutMs);
    const OutageTracer::KeptPath path = tracer.paths(RouteChain::target).first();
    QCOMPARE(path.lastAddress, RouteChain::path[2]);
    // Not exactly 3: r3 may also answer probes with a higher TTL, reporting that the target cannot
    // be reached.
    QVERIFY2(path.lastHop >= 3, qPrintable(path.report));
    QCOMPARE(core.events().size(), before + 1);
    // The newest event is at index 0.
    QCOMPARE(core.events().at(0).note, OutageTracer::noteText(RouteChain::target, path));
    QVERIFY2(core.events().at(0).note.contains(RouteChain::path[2]), qPrintable(core.events().at(0).note));
}

void TraceTest::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // A missing address is reported like an empty one, hence the empty quotes.
    QTest::newRow("no address") << QStringList { "--trace" }
                                << "zentiro: --trace needs an IPv4 address, not \"\"\n";
    QTest::newRow("a name") << QStringList { "--trace", "router.example" }
                            << "zentiro: --trace needs an IPv4 address, not \"router.example\"\n";
    QTest::newRow("IPv6") << QStringList { "--trace", "2001:db8::1" }
                          << "zentiro: --trace needs an IPv4 address, not \"2001:db8::1\"\n";
    QTest::newRow("no rounds") << QStringList { "--trace", RouteChain::target, "--rounds", "0" }
                               << "zentiro: --rounds needs a whole number above 0\n";
    // Also covers the form with the value joined by an equals sign.
    QTest::newRow("rounds not a number") << QStringList { "--trace", RouteChain::target, "--rounds=many" }
                                         << "zentiro: --rounds needs a whole number above 0\n";
}

void TraceTest::badUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess program;
    program.start(QStringLiteral(ZENTIRO_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(programTimeoutMs));
    // Usage errors give exit code 2 and write to the error channel only, so a reader of the report
    // gets no output at all.
    QCOMPARE(program.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), message);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

// No display is needed, but the processes and the session need the application object and its
// event loop.
QTEST_GUILESS_MAIN(TraceTest)
#include "tst_trace.moc"
