// SPDX-License-Identifier: MIT
// The trace's rounds and path on a scripted network without sockets: on
// every platform, Windows under Wine included, where no real route exists.
#include "support/faketraceplatform.h"
#include "trace/tracepath.h"
#include "trace/traceround.h"

#include <QtTest>

namespace {

using Kind = icmp::TraceAnswer::Kind;

// Each octet is widened to 32 bits before its shift, so the first octet lands in the lowest byte:
// address(99) is 0x630200C0, which a little-endian host stores as the bytes 192, 0, 2, 99. Keep
// last within 0 to 255, as higher bits are shifted out.
constexpr std::uint32_t address(int last)
{
    // 192.0.2.last in network order, as the engine keeps it.
    return std::uint32_t(192) | std::uint32_t(0) << 8 | std::uint32_t(2) << 16 | std::uint32_t(last) << 24;
}

constexpr std::uint32_t target = address(99);
constexpr std::int64_t millisecond = 1000000;

// Routers .1, .2, .3 and the target at hop 4; each answers after ttl ms.
FakeTracePlatform::Answer chain(int ttl)
{
    FakeTracePlatform::Answer answer;
    answer.answers = true;
    // The delay grows with the hop, so a figure shows which hop it belongs to: ttl 3 answers after
    // 3000000 ns, read back as 3.0 ms.
    answer.afterNs = ttl * millisecond;
    // At or beyond 4, not just equal to it: the first round probes past the target, and each of
    // those requests reaches it too.
    answer.kind = ttl >= 4 ? Kind::EchoReply : Kind::TimeExceeded;
    answer.from = ttl >= 4 ? target : address(ttl);
    return answer;
}

// Runs the rounds one after another on a single socket. Each result is applied before the next
// round asks hopsToProbe(), so what one round finds sets how far the next one probes.
TracePath trace(FakeTracePlatform &platform, int rounds)
{
    std::unique_ptr<icmp::TraceSocket> socket = platform.open(nullptr);
    TracePath path;
    std::uint16_t sequence = 0xFFF0; // wraps within the first rounds
    // The round's number is also its time in seconds since the epoch: round 2 is stamped 2000 ms,
    // which changesNoted() relies on.
    for (int round = 0; round < rounds; ++round)
        path.apply(TraceRound::run(platform, *socket, target, path.hopsToProbe(), &sequence),
                   QDateTime::fromMSecsSinceEpoch(round * 1000));
    return path;
}

QVector<std::uint32_t> addresses(const TracePath &path)
{
    QVector<std::uint32_t> result;
    for (const TracePath::Hop &hop : path.path())
        result << hop.address;
    return result;
}

} // namespace

// Each test builds its own platform and path, so no state passes between them.
class TracePathTest : public QObject
{
    Q_OBJECT

private slots:
    void discoveryThenHopsUpToTarget();
    void silentRouter();
    void limitingOrPathLoss_data();
    void limitingOrPathLoss();
    void changesNoted();
    void strayAnswersNeverCount();
};

void TracePathTest::discoveryThenHopsUpToTarget()
{
    FakeTracePlatform platform([](int, int ttl) { return chain(ttl); });
    const TracePath path = trace(platform, 3);
    // Nothing is known before the first round, so it probes every hop up to maxHops; the later
    // ones stop at the target, hop 4.
    QCOMPARE(platform.sentPerRound(), (QVector<int> { TracePath::maxHops, 4, 4 }));
    QCOMPARE(addresses(path), (QVector<std::uint32_t> { address(1), address(2), address(3), target }));
    QVERIFY(path.targetReached());
    for (int hop = 0; hop < 4; ++hop) {
        const HopFigures &figures = path.path()[hop].figures;
        QCOMPARE(figures.sent(), 3);
        QCOMPARE(figures.lossPercent(), 0.0);
        QCOMPARE(figures.last(), double(hop + 1));
        QCOMPARE(figures.best(), double(hop + 1));
        QCOMPARE(figures.jitter(), 0.0);
    }
    QVERIFY(path.changes().isEmpty());
}

void TracePathTest::silentRouter()
{
    FakeTracePlatform platform([](int, int ttl) {
        FakeTracePlatform::Answer answer = chain(ttl);
        answer.answers = ttl != 2;
        return answer;
    });
    const TracePath path = trace(platform, 3);
    // The silent hop keeps its place with address 0, so the hops behind it don't move up.
    QCOMPARE(addresses(path), (QVector<std::uint32_t> { address(1), 0, address(3), target }));
    QCOMPARE(path.path()[1].figures.lossPercent(), 100.0);
    // A router that never answers is not taken for one that limits its answers.
    QVERIFY(!path.isLimiting(1));
    // Counted from 0, so 3 is the target at hop 4.
    QCOMPARE(path.lastAnswering(), 3);
}

void TracePathTest::limitingOrPathLoss_data()
{
    QTest::addColumn<bool>("targetLoses");
    QTest::addColumn<bool>("limiting");
    QTest::newRow("target answers all: the router limits") << false << true;
    QTest::newRow("target loses as much: loss on the path") << true << false;
}

void TracePathTest::limitingOrPathLoss()
{
    QFETCH(bool, targetLoses);
    QFETCH(bool, limiting);
    FakeTracePlatform platform([targetLoses](int round, int ttl) {
        FakeTracePlatform::Answer answer = chain(ttl);
        // Every other round but the first, which finds the path.
        const bool lostRound = round % 2 == 1;
        // Rounds 1 and 3 of 0 to 4 lose. Either hop 2 alone is silent, or everything from hop 2
        // on, target included.
        if (lostRound && (ttl == 2 || (targetLoses && ttl >= 2)))
            answer.answers = false;
        return answer;
    });
    const TracePath path = trace(platform, 5);
    // Two of five answers lost, in both rows: only what happens behind the router tells the cases
    // apart.
    QCOMPARE(path.path()[1].figures.lossPercent(), 40.0);
    QCOMPARE(path.isLimiting(1), limiting);
    QVERIFY(!path.isLimiting(0));
    QVERIFY(!path.isLimiting(3));
}

void TracePathTest::changesNoted()
{
    FakeTracePlatform platform([](int round, int ttl) {
        // From round 2 hop 2 answers from .22; from round 4 the target is a hop nearer.
        if (round >= 4 && ttl >= 3) {
            // Hop 3 now answers as the target does, after 4 ms.
            FakeTracePlatform::Answer answer = chain(4);
            return answer;
        }
        FakeTracePlatform::Answer answer = chain(ttl);
        if (round >= 2 && ttl == 2)
            answer.from = address(22);
        return answer;
    });
    const TracePath path = trace(platform, 6);
    // Each new state lasts two rounds but is noted once, in the round that first shows it.
    QCOMPARE(path.changes().size(), 3);
    const TracePath::Change moved = path.changes()[0];
    QCOMPARE(moved.hop, 2);
    QCOMPARE(moved.before, address(2));
    QCOMPARE(moved.after, address(22));
    QCOMPARE(moved.when, QDateTime::fromMSecsSinceEpoch(2000));
    const TracePath::Change shorter = path.changes()[1];
    // Hop 0 marks a change of the path's length rather than of one hop; it comes before the hop's
    // own change from the same round.
    QCOMPARE(shorter.hop, 0);
    QCOMPARE(shorter.hopsBefore, 4);
    QCOMPARE(shorter.hopsAfter, 3);
    QCOMPARE(shorter.when, QDateTime::fromMSecsSinceEpoch(4000));
    // Where the third router was, the target answers now.
    const TracePath::Change third = path.changes()[2];
    QCOMPARE(third.hop, 3);
    QCOMPARE(third.before, address(3));
    QCOMPARE(third.after, target);
    QCOMPARE(addresses(path), (QVector<std::uint32_t> { address(1), address(22), target }));
}

void TracePathTest::strayAnswersNeverCount()
{
    // Every request draws, before its own answer, one carrying a sequence
    // number the trace never sent, from a wrong address at once.
    FakeTracePlatform platform([](int, int ttl) { return chain(ttl); });
    platform.strayAnswers = true;
    const TracePath path = trace(platform, 2);
    QCOMPARE(addresses(path), (QVector<std::uint32_t> { address(1), address(2), address(3), target }));
    // A stray answer arrives at once, so counting it would also spoil the 3 ms figure.
    QCOMPARE(path.path()[2].figures.last(), 3.0);
}

QTEST_GUILESS_MAIN(TracePathTest)
#include "tst_tracepath.moc"
