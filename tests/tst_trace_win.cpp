// SPDX-License-Identifier: MIT
// The route trace's requests through the system's ICMP helper with the TTL
// option, under Wine inside the private namespace of wine-netns-run.sh: no
// routers there, so only the target's own echo reply can be asked for (the
// chain of routers is Linux-only: tst_trace). The session's rounds, silent
// and limiting routers and stray answers are tst_tracepath's, on every
// platform.
#include <QtTest>

#include <memory>

#include "probe/icmp/traceplatform.h"
#include "support/netns.h"

namespace {
// 127.1.2.3, on the namespace's loopback, in network byte order.
std::uint32_t loopbackTarget()
{
    return qToBigEndian<std::uint32_t>((127u << 24) | (1u << 16) | (2u << 8) | 3u);
}
constexpr int answerWaitMs = 3000;
} // namespace

class TestTraceWin : public QObject
{
    Q_OBJECT

private slots:
    void targetAnswersItsRequest_data();
    void targetAnswersItsRequest();
};

void TestTraceWin::targetAnswersItsRequest_data()
{
    QTest::addColumn<int>("ttl");
    QTest::newRow("TTL 1: the loopback target is no hop away") << 1;
    QTest::newRow("TTL 30") << 30;
}

void TestTraceWin::targetAnswersItsRequest()
{
    QFETCH(int, ttl);
    ZENTIRO_REQUIRE_NETNS();
    icmp::TracePlatform &platform = icmp::TracePlatform::system();
    int error = 0;
    std::unique_ptr<icmp::TraceSocket> socket = platform.open(&error);
    QVERIFY2(socket, qPrintable(QString::number(error)));
    const std::uint16_t sequence = 0x5a17;
    std::int64_t departure = 0;
    QVERIFY2(socket->send(loopbackTarget(), ttl, sequence, &departure),
             qPrintable(QString::number(socket->lastError())));
    icmp::TraceAnswer answer;
    QCOMPARE(socket->receive(&answer, answerWaitMs), icmp::TraceSocket::Wait::Answer);
    QCOMPARE(answer.kind, icmp::TraceAnswer::Kind::EchoReply);
    QCOMPARE(answer.sequence, sequence);
    QCOMPARE(answer.from, loopbackTarget());
    QVERIFY(answer.arrival >= departure);
}

QTEST_GUILESS_MAIN(TestTraceWin)
#include "tst_trace_win.moc"
