// SPDX-License-Identifier: MIT
// The IPv6 probe's steps and debug lines through a substitute platform
// layer, on every system: what the kernel or the system's ICMP helper
// cannot be made to do on demand (Wine has no IPv6 ICMP helper).
#include <QtTest>

#include <memory>

#include "probe/pingworker.h"
#include "support/fakeicmp6platform.h"
#include "support/messagecapture.h"
#include "support/pingworkertestaccess.h"

using Arrival = FakeIcmp6Platform::Arrival;
Q_DECLARE_METATYPE(QList<FakeIcmp6Platform::Arrival>)

namespace {
const QString target = QStringLiteral("fd00:7a::1");
// Nanoseconds in a millisecond: scripts give arrival times in nanoseconds, while the worker
// reports whole milliseconds.
constexpr qint64 ms = 1000000;
// Low byte of the sequence number in both the request and the reply.
constexpr int sequenceOffset = 6;

Arrival reply(qint64 afterNs, const QString &source = target)
{
    return { afterNs, source, &FakeIcmp6Platform::echoReply };
}

// The reply with another sequence number: another probe's.
Arrival otherProbe(qint64 afterNs)
{
    return { afterNs, target, [](const QByteArray &request) {
                QByteArray message = FakeIcmp6Platform::echoReply(request);
                // Only this byte differs, so a reply to sequence number 1 carries 2 while its
                // source and identifier still fit. The sequence number alone must rule it out.
                message[sequenceOffset] = char(message.at(sequenceOffset) + 1);
                return message;
            } };
}

Arrival unreachable(qint64 afterNs, bool ownRequest)
{
    // The flag is captured by value because the function runs later, when the request is known and
    // unreachable() has long returned.
    return { afterNs, target, [ownRequest](const QByteArray &request) {
                QByteArray quoted = request;
                if (!ownRequest)
                    quoted[sequenceOffset] = char(quoted.at(sequenceOffset) + 1);
                return FakeIcmp6Platform::unreachableAbout(quoted);
            } };
}

Arrival fixed(qint64 afterNs, const QByteArray &message)
{
    // The request is ignored, but the source is still the target, so only the message itself can
    // cause its rejection.
    return { afterNs, target, [message](const QByteArray &) { return message; } };
}
} // namespace

class TestPingWorker6Substitute : public QObject
{
    Q_OBJECT

private slots:
    void probe_data();
    void probe();
    void failure_data();
    void failure();
    void requestAsWritten();
};

void TestPingWorker6Substitute::probe_data()
{
    QTest::addColumn<QList<Arrival>>("script");
    QTest::addColumn<int>("latency");
    QTest::addColumn<QStringList>("lines");

    // 7 * ms is 7000000 ns, reported as 7.
    QTest::newRow("reply") << QList<Arrival>{ reply(7 * ms) } << 7 << QStringList();
    QTest::newRow("nothing") << QList<Arrival>() << -1 << QStringList();
    // Times count from the send and not from the arrival before: the reply at 3 ms gives 3,
    // although another datagram came at 1 ms.
    QTest::newRow("from another address first")
        << QList<Arrival>{ reply(1 * ms, QStringLiteral("fd00:7a::9")), reply(3 * ms) } << 3
        << QStringList{ QStringLiteral("Received reply from wrong IP for \"fd00:7a::1\" : fd00:7a::9") };
    // Four bytes do not even fill the 8-byte ICMPv6 header. The datagram is dropped with a line
    // and the wait goes on.
    QTest::newRow("too small first")
        << QList<Arrival>{ fixed(1 * ms, QByteArray(4, '\0')), reply(2 * ms) } << 2
        << QStringList{ QStringLiteral("Received packet too small for \"fd00:7a::1\" , size: 4") };
    QTest::newRow("another probe's reply first")
        << QList<Arrival>{ otherProbe(1 * ms), reply(4 * ms) } << 4 << QStringList();
    QTest::newRow("unreachable about another request")
        << QList<Arrival>{ unreachable(1 * ms, false), reply(5 * ms) } << 5 << QStringList();
    // The unreachable ends the probe at once, so the valid reply at 5 ms no longer counts.
    QTest::newRow("unreachable quoting the request")
        << QList<Arrival>{ unreachable(1 * ms, true), reply(5 * ms) } << -1 << QStringList();
    // The five strangers use up the number of datagrams a probe examines, so the genuine reply,
    // sixth in line, is not taken.
    QTest::newRow("five others before the reply")
        << QList<Arrival>{ otherProbe(1 * ms), otherProbe(1 * ms), otherProbe(1 * ms), otherProbe(1 * ms),
                           otherProbe(1 * ms), reply(2 * ms) }
        << -1 << QStringList();
}

void TestPingWorker6Substitute::probe()
{
    QFETCH(QList<Arrival>, script);
    QFETCH(int, latency);
    QFETCH(QStringList, lines);
    FakeIcmp6Platform platform;
    platform.script = script;
    MessageCapture capture;
    // The worker is given the platform declared above it, which therefore outlives it.
    PingWorker worker(target, platform);
    // Arrival times are scripted, so the latency must match exactly; tests on real sockets can
    // only set a lower bound.
    QCOMPARE(PingWorkerTestAccess::latenciesFrom(worker, 1, 1), QList<int>{ latency });
    QCOMPARE(capture.lines(), lines);
}

void TestPingWorker6Substitute::failure_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("socketError");
    QTest::addColumn<int>("sendError");
    QTest::addColumn<QString>("line");

    // In this table an error of 0 lets the step succeed; any other value must reappear unchanged
    // at the end of the line.
    QTest::newRow("no socket") << target << 10050 << 0
                               << QStringLiteral("Socket creation failed for \"fd00:7a::1\" : 10050");
    QTest::newRow("send refused") << target << 0 << 10051 << QStringLiteral("Sendto failed for \"fd00:7a::1\" : 10051");
    // Neither step is told to fail here, so the error comes from reading the address, yet it is
    // logged in the words of a failed send.
    QTest::newRow("unknown zone") << QStringLiteral("fe80::1%eth9") << 0 << 0
                                  << QStringLiteral("Sendto failed for \"fe80::1%eth9\" : 19");
    QTest::newRow("not an address") << QStringLiteral("fd00::7a::1") << 0 << 0
                                    << QStringLiteral("Sendto failed for \"fd00::7a::1\" : 10022");
}

void TestPingWorker6Substitute::failure()
{
    QFETCH(QString, address);
    QFETCH(int, socketError);
    QFETCH(int, sendError);
    QFETCH(QString, line);
    FakeIcmp6Platform platform;
    platform.socketError = socketError;
    platform.sendError = sendError;
    // A fitting reply is ready in every row, so -1 can only come from the failure. Its source is
    // the address without the zone: "fe80::1%eth9" gives "fe80::1".
    platform.script = { reply(1 * ms, address.section(QLatin1Char('%'), 0, 0)) };
    MessageCapture capture;
    PingWorker worker(address, platform);
    QCOMPARE(PingWorkerTestAccess::latenciesFrom(worker, 1, 1), QList<int>{ -1 });
    QCOMPARE(capture.lines(), QStringList{ line });
}

void TestPingWorker6Substitute::requestAsWritten()
{
    // An ICMPv6 echo request with the identifier and sequence number laid
    // out as for IPv4; the checksum is the system's to fill in.
    FakeIcmp6Platform platform;
    // The source has no zone although the target has one, and the reply must still be accepted.
    platform.script = { reply(1 * ms, QStringLiteral("fe80::1")) };
    PingWorker worker(QStringLiteral("fe80::1%3"), platform);
    QCOMPARE(PingWorkerTestAccess::latenciesFrom(worker, 0x1234, 1), QList<int>{ 1 });
    // The identifier is the low 16 bits of the worker's own address, so it is worked out at run
    // time. One of 0xABCD is laid out as the bytes CD AB.
    const quint16 identifier = quint16(reinterpret_cast<quintptr>(&worker));
    // The zeros also stand for the code, the checksum at offsets 2 and 3, and the payload from
    // offset 8.
    QByteArray expected(32, '\0');
    expected[0] = char(128);
    expected[4] = char(identifier & 0xFF);
    expected[5] = char(identifier >> 8);
    // Low byte first: sequence number 0x1234 becomes 34 12.
    expected[6] = char(0x34);
    expected[7] = char(0x12);
    QCOMPARE(platform.sent(), QList<QByteArray>{ expected });
}

QTEST_GUILESS_MAIN(TestPingWorker6Substitute)
#include "tst_pingworker6_substitute.moc"
