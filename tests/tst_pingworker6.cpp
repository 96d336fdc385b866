// SPDX-License-Identifier: MIT
// IPv6 literal targets on real sockets: ::1 and a ULA on the loopback of a
// private namespace, answered by the test's own ICMPv6 responder, and a
// link-local address with a zone at the far end of a veth into a second
// namespace, answered by its kernel (tests/support/netns-ipv6-run.sh). Raw
// sockets where the namespace refuses the datagram socket, else the datagram
// socket (the _datagramfirst run).
#include <QtTest>

#include <memory>
#include <thread>

#include <net/if.h>

#include "probe/icmp/icmpplatform.h"
#include "probe/icmp/icmpreply.h"
#include "probe/icmp/icmpreply6.h"
#include "probe/icmp/wire.h"
#include "probe/pingworker.h"
#include "support/echoresponder6.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/pingworkertestaccess.h"
#include "support/workerthread.h"

using Behaviour = EchoResponder6::Behaviour;
// The table of reliability() passes whole Behaviour values between functions as QTest columns,
// which are stored by meta type.
Q_DECLARE_METATYPE(EchoResponder6::Behaviour)

namespace {
const QString ula = QStringLiteral("fd00:7a::3");
const QString farEnd = QStringLiteral("fe80::2");
// An 8-byte ICMPv6 header and 24 bytes of payload, which requestAsSent() expects to be zero.
constexpr int requestBytes = 32;
constexpr int noDevice = ENODEV;
constexpr int invalidArgument = EINVAL;

bool datagramAllowed()
{
    return !qEnvironmentVariableIsEmpty("ZENTIRO_NETNS_PING_GROUPS");
}

// Empty when the variable is unset. withZone() would then turn "fe80::2%ZONE" into "fe80::2%" and
// "fe80::2%INDEX" into "fe80::2%0", as if_nametoindex() gives 0 for a name it does not know.
QString zone()
{
    return qEnvironmentVariable("ZENTIRO_NETNS_ZONE");
}

// "ZONE" and "INDEX" in a target stand for the veth's name and index.
QString withZone(QString target)
{
    const QString name = zone();
    target.replace(QStringLiteral("ZONE"), name);
    return target.replace(QStringLiteral("INDEX"),
                          QString::number(if_nametoindex(name.toLatin1().constData())));
}

icmp::Ipv6Address ipv6(const QString &text)
{
    icmp::Ipv6Address address;
    // A literal that cannot be read is a mistake in the test itself, so the program aborts here
    // and callers need not check the address.
    if (icmp::Platform::system().readIpv6(text.toLatin1().constData(), &address) != 0)
        qFatal("not an IPv6 address: %s", qPrintable(text));
    return address;
}

} // namespace

class TestPingWorker6 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void latency_data();
    void latency();
    void requestAsSent();
    void reliability_data();
    void reliability();
    void refusedTarget_data();
    void refusedTarget();
    void kernelStamps();
    void stopEndsWait();

private:
    std::unique_ptr<EchoResponder6> responder;
    std::unique_ptr<MessageCapture> capture;
};

// Runs before each data row, so no behaviour set or request recorded by one row reaches the next.
// The capture is made only after the responder has started, which keeps start-up messages out of
// lines().
void TestPingWorker6::init()
{
    ZENTIRO_REQUIRE_NETNS();
    responder = std::make_unique<EchoResponder6>();
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
    capture = std::make_unique<MessageCapture>();
}

void TestPingWorker6::cleanup()
{
    capture.reset();
    responder.reset();
}

void TestPingWorker6::latency_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("loopback") << QStringLiteral("::1");
    QTest::newRow("unique local") << ula;
    QTest::newRow("unique local, long form") << QStringLiteral("fd00:007a:0:0:0:0:0:3");
    QTest::newRow("link-local, zone by name") << QStringLiteral("fe80::2%ZONE");
    QTest::newRow("link-local, zone by index") << QStringLiteral("fe80::2%INDEX");
}

void TestPingWorker6::latency()
{
    // The table is filled with placeholders, so the zone goes in here, before the worker gets the
    // target. With a veth of index 3, "fe80::2%INDEX" becomes "fe80::2%3"; targets without a
    // placeholder stay as they are.
    QFETCH(QString, target);
    target = withZone(target);
    WorkerThread run(new PingWorker(target));
    run.start();
    // Two results show that the worker goes on probing after its first reply.
    QTRY_VERIFY_WITH_TIMEOUT(run.results.size() >= 2, 20000);
    // The worker is stopped before its results are read, so the list does not grow under the loop.
    QVERIFY(run.dispose());
    for (const QList<QVariant> &result : run.results) {
        // A result carries the target exactly as given: the long form is not shortened and a zone
        // is kept.
        QCOMPARE(result.at(0).toString(), target);
        QVERIFY2(result.at(1).toInt() >= 0, qPrintable(result.at(1).toString()));
    }
    QCOMPARE(capture->lines(), QStringList());
}

void TestPingWorker6::requestAsSent()
{
    PingWorker worker(ula);
    // Two probes with sequence numbers counting up from 7; the loop below expects 7 in the first
    // request and 8 in the second.
    const QList<int> values = PingWorkerTestAccess::latenciesFrom(worker, 7, 2);
    QCOMPARE(values.size(), 2);
    const QList<QByteArray> requests = responder->requests(ula);
    QCOMPARE(requests.size(), 2);
    for (int i = 0; i < requests.size(); ++i) {
        const QByteArray &request = requests.at(i);
        QCOMPARE(request.size(), requestBytes);
        // Type 128 with code 0 is the ICMPv6 echo request.
        QCOMPARE(int(quint8(request[0])), 128);
        QCOMPARE(int(quint8(request[1])), 0);
        // The datagram socket's requests carry the kernel's identifier.
        if (!datagramAllowed())
            QCOMPARE(icmp::readLittleEndian16(reinterpret_cast<const unsigned char *>(request.constData()) + 4),
                     quint16(reinterpret_cast<quintptr>(&worker)));
        // The sequence number sits at offset 6, low byte first: 7 is sent as the bytes 07 00.
        QCOMPARE(icmp::readLittleEndian16(reinterpret_cast<const unsigned char *>(request.constData()) + 6),
                 quint16(7 + i));
        QCOMPARE(request.mid(8), QByteArray(requestBytes - 8, '\0'));
    }
    // Checked last, so that a malformed request is reported as such before the missing answer it
    // may cause.
    QVERIFY(!values.contains(-1));
}

void TestPingWorker6::reliability_data()
{
    QTest::addColumn<Behaviour>("behaviour");
    // True asks for a latency of 0 or more, false for -1.
    QTest::addColumn<bool>("answered");
    // More than the five datagrams a probe examines, where the kernel or the
    // socket must keep them away.
    Behaviour crowd;
    crowd.wrongIdentifier = 6;
    QTest::newRow("another pinger's replies first") << crowd << true;
    Behaviour othersOnly;
    othersOnly.wrongIdentifier = 2;
    // Without a genuine reply, a latency of 0 or more could only come from taking a reply with the
    // wrong identifier.
    othersOnly.reply = false;
    QTest::newRow("only another pinger's replies") << othersOnly << false;
    Behaviour damaged;
    damaged.badChecksum = 6;
    QTest::newRow("damaged replies first") << damaged << true;
    Behaviour damagedOnly;
    damagedOnly.badChecksum = 1;
    damagedOnly.reply = false;
    QTest::newRow("only a damaged reply") << damagedOnly << false;
    Behaviour foreign;
    foreign.foreignUnreachable = 2;
    QTest::newRow("unreachables about other traffic") << foreign << true;
    Behaviour elsewhere;
    elsewhere.fromOther = 6;
    QTest::newRow("replies from another address") << elsewhere << true;
    // The reply that follows would be taken if the unreachable were not.
    Behaviour unreachable;
    unreachable.unreachable = true;
    unreachable.delayMs = 300;
    QTest::newRow("unreachable quoting the request") << unreachable << false;
}

void TestPingWorker6::reliability()
{
    QFETCH(Behaviour, behaviour);
    QFETCH(bool, answered);
    // Set before the worker exists, so the probe's only request already meets this behaviour.
    responder->setBehaviour(ula, behaviour);
    PingWorker worker(ula);
    const QList<int> values = PingWorkerTestAccess::latenciesFrom(worker, 1, 1);
    QCOMPARE(values.size(), 1);
    if (answered)
        QVERIFY2(values.first() >= 0, qPrintable(QString::number(values.first())));
    else
        QCOMPARE(values.first(), -1);
    // The request did reach the responder, so a -1 comes from how the answers were judged and not
    // from a failed send. It also shows that the probe does not send again after dropping a
    // datagram.
    QCOMPARE(responder->requests(ula).size(), 1);
    QCOMPARE(capture->lines(), QStringList());
}

void TestPingWorker6::refusedTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("error");
    // The same address works in latency() once a zone is added; alone it does not say which
    // interface to use.
    QTest::newRow("link-local without a zone") << farEnd << invalidArgument;
    QTest::newRow("unknown zone") << QStringLiteral("fe80::2%zt6none") << noDevice;
    QTest::newRow("empty zone") << QStringLiteral("fe80::2%") << noDevice;
    QTest::newRow("two gaps") << QStringLiteral("fd00::7a::3") << invalidArgument;
    QTest::newRow("nine groups") << QStringLiteral("1:2:3:4:5:6:7:8:9") << invalidArgument;
    QTest::newRow("IPv4-mapped") << QStringLiteral("::ffff:127.0.0.1") << invalidArgument;
}

void TestPingWorker6::refusedTarget()
{
    QFETCH(QString, target);
    QFETCH(int, error);
    PingWorker worker(target);
    QCOMPARE(PingWorkerTestAccess::latenciesFrom(worker, 1, 1), QList<int>({ -1 }));
    // Exactly one line, with the target as typed and the errno value: Sendto failed for "fe80::2"
    // : 22. The second arg() fills the lowest place marker left, so a row's target must not itself
    // contain "%1" or "%2".
    QCOMPARE(capture->lines(),
             QStringList(QStringLiteral("Sendto failed for \"%1\" : %2").arg(target).arg(error)));
}

void TestPingWorker6::kernelStamps()
{
    // The system's notes of departure and arrival lie between the send and
    // the receive, the reply's delay apart.
    constexpr int delayMs = 20;
    // The counter and both stamps are compared in nanoseconds, so the 20 ms delay counts as
    // 20000000.
    constexpr std::int64_t nsPerMs = 1000000;
    Behaviour later;
    later.delayMs = delayMs;
    responder->setBehaviour(ula, later);
    icmp::Platform &platform = icmp::Platform::system();
    int error = 0;
    const std::unique_ptr<icmp::Socket6> socket = platform.openSocket6(&error);
    QVERIFY2(socket, qPrintable(QString::number(error)));
    const icmp::Ipv6Address destination = ipv6(ula);
    const icmp::EchoRequestId id { 0x4321, 1 };
    // The restriction is in place before the request leaves, so it already holds when the first
    // reply comes in.
    QVERIFY(socket->restrictTo(destination, id.identifier));
    unsigned char request[requestBytes];
    icmp::writeEchoRequest6(request, sizeof request, id);
    // Read directly before the send, as its partner is read directly after the receive, so the two
    // readings enclose both kernel stamps.
    const std::int64_t sent = platform.counter();
    QVERIFY(socket->send(request, sizeof request, destination));
    unsigned char buffer[1024];
    const icmp::Socket6::Received reply = socket->receive(buffer, sizeof buffer, 5000);
    const std::int64_t received = platform.counter();
    QCOMPARE(reply.status, icmp::Socket::Received::Status::Datagram);
    QCOMPARE(icmp::classifyReply6(buffer, reply.length, reply.source, destination, id),
             icmp::ReplyKind::Match);
    const std::int64_t departure = socket->departure();
    // The order required is sent, departure, arrival, received, with at least the responder's
    // delay between the middle two. With a departure at 1000000, an arrival before 21000000 fails.
    // The message prints the four values in that order.
    QVERIFY2(departure >= sent && departure + delayMs * nsPerMs <= reply.arrival
                 && reply.arrival <= received,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(sent).arg(departure).arg(reply.arrival).arg(received)));
}

void TestPingWorker6::stopEndsWait()
{
    // stop() wakes a probe waiting for a silent target: the worker's thread
    // ends though the wait would last the receive time-out of 2 s, and no
    // result comes after the stop.
    Behaviour silent;
    silent.reply = false;
    responder->setBehaviour(ula, silent);
    WorkerThread run(new PingWorker(ula));
    run.start();
    // The recorded request proves that the probe has been sent, so the stop below meets a probe
    // that is waiting for its reply and not one yet to begin.
    QTRY_VERIFY_WITH_TIMEOUT(responder->requests(ula).size() >= 1, 10000);
    QVERIFY(run.dispose());
    // A probe that had run into its time-out would have left a -1 here.
    QCOMPARE(run.results.size(), 0);
}

QTEST_GUILESS_MAIN(TestPingWorker6)
#include "tst_pingworker6.moc"
