// SPDX-License-Identifier: MIT
// The prober on real sockets, answered by the test's own echo responder on
// the loopback addresses of a private network namespace: raw sockets with
// their filter where the namespace's ping_group_range refuses the datagram
// socket (as a new namespace does), else the datagram socket, which comes
// first (netns-run.sh sets the range from ZENTIRO_NETNS_PING_GROUPS).
#include <QtTest>

#include <chrono>
#include <thread>
#include <memory>

#include <linux/net_tstamp.h>
#include <pthread.h>
#include <sys/socket.h>

#include "probe/icmp/checksum.h"
#include "probe/icmp/icmpplatform.h"
#include "probe/icmp/icmpreply.h"
#include "probe/icmp/ipv4text.h"
#include "support/icmpdatagrams.h"
#include "probe/pingworker.h"
#include "support/echoresponder.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/pingworkertestaccess.h"
#include "support/processresources.h"
#include "support/probercontract.h"
#include "support/workerthread.h"

using Behaviour = EchoResponder::Behaviour;
Q_DECLARE_METATYPE(EchoResponder::Behaviour)

namespace {
const QString target = ProberContract::promptAddress();

// Whether the namespace admits the datagram socket.
bool datagramAllowed()
{
    return !qEnvironmentVariableIsEmpty("ZENTIRO_NETNS_PING_GROUPS");
}

// Sockets of the namespace listed in /proc/net/FILE (after its heading).
int listedSockets(const char *file)
{
    QFile list(QStringLiteral("/proc/net/") + QLatin1String(file));
    if (!list.open(QIODevice::ReadOnly))
        return -1;
    return list.readAll().count('\n') - 1;
}

} // namespace

class TestPingWorker : public ProberContract
{
    Q_OBJECT

protected:
    std::optional<QList<QByteArray>> requestsSeen(const QString &address) const override;

private slots:
    void init();
    void cleanup();
    void requestAsReceived();
    void latency_data();
    void latency();
    void silentTarget();
    void endsBeforeTimeout_data();
    void endsBeforeTimeout();
    void ignoredDatagrams_data();
    void ignoredDatagrams();
    void otherPingerEveryProbe();
    void destination_data();
    void destination();
    void stopBeforeTick();
    void kernelNotesArrival();
    void arrivalNotesHeldWhileStarted();
    void socketKind();
    void kernelNotesDeparture();
    void interruptEndsWait();
    void stackHeadroom();

private:
    // Opens a socket restricted to the target and sends one echo request
    // there, noting the system's counter just before.
    void sendRequest(std::unique_ptr<icmp::Socket> &socket, std::int64_t &sent);

    std::unique_ptr<EchoResponder> responder;
};

std::optional<QList<QByteArray>> TestPingWorker::requestsSeen(const QString &address) const
{
    return responder->requests(address);
}

void TestPingWorker::init()
{
    ZENTIRO_REQUIRE_NETNS();
    responder = std::make_unique<EchoResponder>();
    // As the responders of the other prober suites answer by default.
    Behaviour quick;
    quick.delayMs = 3;
    responder->setDefaultBehaviour(quick);
    Behaviour silent;
    silent.reply = false;
    responder->setBehaviour(ProberContract::silentAddress(), silent);
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
    capture = std::make_unique<MessageCapture>();
}

void TestPingWorker::cleanup()
{
    capture.reset();
    responder.reset();
}

void TestPingWorker::requestAsReceived()
{
    auto *worker = new PingWorker(target);
    const quint16 identifier = quint16(reinterpret_cast<quintptr>(worker));
    WorkerThread run(worker);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.results.size() >= 3, 10000);
    QVERIFY(run.dispose());

    const QList<QByteArray> requests = responder->requests(target);
    QVERIFY(requests.size() >= 3);
    for (int i = 0; i < requests.size(); ++i) {
        const QByteArray &request = requests.at(i);
        QCOMPARE(request.size(), 32);
        QCOMPARE(int(quint8(request[0])), 8);
        QCOMPARE(int(quint8(request[1])), 0);
        QCOMPARE(icmp::checksum(request.constData(), request.size()), quint16(0));
        // The datagram socket's requests carry the kernel's identifier.
        if (!datagramAllowed())
            QCOMPARE(IcmpDatagrams::identifier(request), identifier);
        QCOMPARE(IcmpDatagrams::sequence(request), quint16(i + 1));
        QCOMPARE(request.mid(8), QByteArray(24, '\0'));
    }
    QCOMPARE(latencies(run.results).size(), requests.size());
    QVERIFY(!latencies(run.results).contains(-1));
    QCOMPARE(capture->lines(), QStringList());
}

void TestPingWorker::latency_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("reply within a millisecond") << 0;
    QTest::newRow("reply after 30 ms") << 30;
}

void TestPingWorker::latency()
{
    QFETCH(int, delayMs);
    Behaviour behaviour;
    behaviour.delayMs = delayMs;
    responder->setBehaviour(target, behaviour);

    WorkerThread run(new PingWorker(target));
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.results.size() >= 4, 20000);
    QVERIFY(run.dispose());

    // Never less than the delay; the least of the samples shows it is not
    // much more either: the truncated millisecond, plus what a busy machine's
    // scheduling (a sanitizer build beside other builds) adds to the
    // responder's wait.
    const int slackMs = 10;
    const QList<int> values = latencies(run.results);
    for (int value : values)
        QVERIFY2(value >= delayMs, qPrintable(QString::number(value)));
    QVERIFY2(*std::min_element(values.begin(), values.end()) <= delayMs + slackMs,
             qPrintable(QString::number(values.first())));
    QCOMPARE(run.results.first().at(0).toString(), target);
}

void TestPingWorker::silentTarget()
{
    Behaviour silent;
    silent.reply = false;
    responder->setBehaviour(target, silent);

    WorkerThread run(new PingWorker(target));
    QVERIFY(run.runToFirstResult());

    QCOMPARE(latencies(run.results), QList<int> { -1 });
    QVERIFY2(run.msToFirstResult() >= 2000, qPrintable(QString::number(run.msToFirstResult())));
    QCOMPARE(capture->lines(), QStringList());
}

void TestPingWorker::endsBeforeTimeout_data()
{
    QTest::addColumn<Behaviour>("behaviour");

    Behaviour unreachable;
    unreachable.unreachable = EchoResponder::Unreachable::FromTarget;
    unreachable.delayMs = 1500;
    QTest::newRow("destination unreachable from the target") << unreachable;

    // A code the kernel also reports as a socket error (ECONNREFUSED).
    Behaviour portUnreachable = unreachable;
    portUnreachable.unreachableCode = 3;
    QTest::newRow("port unreachable from the target") << portUnreachable;

    Behaviour sequence;
    sequence.wrongSequence = 5;
    sequence.delayMs = 1500;
    QTest::newRow("five with another sequence number") << sequence;

    Behaviour code;
    code.wrongCode = 5;
    code.delayMs = 1500;
    QTest::newRow("five with another code") << code;

    Behaviour mixed;
    mixed.staleDuplicate = true;
    mixed.wrongIdentifier = 2; // never reach the probe's socket, so not among the five
    mixed.wrongSequence = 3;
    mixed.wrongCode = 1;
    mixed.delayMs = 1500;
    QTest::newRow("five mixed, an older sequence number among them") << mixed;
}

void TestPingWorker::endsBeforeTimeout()
{
    QFETCH(Behaviour, behaviour);
    responder->setBehaviour(target, behaviour);

    WorkerThread run(new PingWorker(target));
    QVERIFY(run.runToFirstResult());

    // -1 although the reply follows 1500 ms later: the probe ended before it.
    QCOMPARE(latencies(run.results).first(), -1);
    QVERIFY2(run.msToFirstResult() < 1500, qPrintable(QString::number(run.msToFirstResult())));
    QCOMPARE(capture->lines(), QStringList());
}

void TestPingWorker::ignoredDatagrams_data()
{
    QTest::addColumn<Behaviour>("behaviour");

    Behaviour stale;
    stale.staleDuplicate = true;
    QTest::newRow("late reply with an older sequence number") << stale;

    Behaviour four;
    four.wrongIdentifier = 2;
    four.wrongSequence = 1;
    four.wrongCode = 1;
    QTest::newRow("four non-matching from the target") << four;

    Behaviour others;
    others.fromOthers = 6;
    QTest::newRow("replies from another source") << others;

    Behaviour unreachable;
    unreachable.unreachable = EchoResponder::Unreachable::FromOther;
    unreachable.fromOthers = 5;
    QTest::newRow("unreachable from another address") << unreachable;

    Behaviour portUnreachable;
    portUnreachable.unreachable = EchoResponder::Unreachable::FromOther;
    portUnreachable.unreachableCode = 3;
    QTest::newRow("port unreachable from another address") << portUnreachable;

    Behaviour tooShort;
    tooShort.tooShort = 6;
    QTest::newRow("too short from the target") << tooShort;

    // Another pinger's replies are kept away by the kernel; they would use
    // up the five datagrams otherwise.
    Behaviour otherPinger;
    otherPinger.wrongIdentifier = 40;
    QTest::newRow("many replies with another identifier") << otherPinger;

    Behaviour forged;
    forged.badChecksum = 1;
    QTest::newRow("a forged reply with a bad checksum first") << forged;

    // Unreachables about UDP to a closed port and about another pinger's
    // request say nothing about this probe.
    Behaviour foreign;
    foreign.foreignUnreachable = 4;
    QTest::newRow("unreachables from the target about other traffic") << foreign;
}

void TestPingWorker::ignoredDatagrams()
{
    QFETCH(Behaviour, behaviour);
    behaviour.delayMs = 40;
    responder->setBehaviour(target, behaviour);

    WorkerThread run(new PingWorker(target));
    QVERIFY(run.runToFirstResult());

    // The reply that came 40 ms after the rest is the one taken.
    const int latency = latencies(run.results).first();
    QVERIFY2(latency >= 40, qPrintable(QString::number(latency)));
    QCOMPARE(capture->lines(), QStringList());
}

void TestPingWorker::otherPingerEveryProbe()
{
    // Met by the first probe, kept away from the later ones as well, however
    // the socket does it.
    Behaviour otherPinger;
    otherPinger.wrongIdentifier = 40;
    otherPinger.delayMs = 40;
    responder->setBehaviour(target, otherPinger);

    WorkerThread run(new PingWorker(target));
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.results.size() >= 3, 10000);
    QVERIFY(run.dispose());
    for (const int latency : latencies(run.results))
        QVERIFY2(latency >= 40, qPrintable(QString::number(latency)));
    QCOMPARE(capture->lines(), QStringList());
}

void TestPingWorker::destination_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("answeredBy");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("leading zeros are decimal")
        << "127.001.002.010" << "127.1.2.10" << QStringList();
    // Whatever the octet boxes accept is probed at the address meant.
    QTest::newRow("plus sign") << "127.1.2.+10" << "127.1.2.10" << QStringList();
    QTest::newRow("minus zero and spaces") << " 127.-0.2 . 10" << "127.0.2.10" << QStringList();
    QTest::newRow("three parts") << "127.1.2" << QString()
                                 << QStringList { R"(Sendto failed for "127.1.2" : 22)" };
    QTest::newRow("part above 255") << "127.1.2.266" << QString()
                                    << QStringList { R"(Sendto failed for "127.1.2.266" : 22)" };
    QTest::newRow("letters") << "127.1.2.x" << QString()
                             << QStringList { R"(Sendto failed for "127.1.2.x" : 22)" };
    QTest::newRow("empty") << "" << QString() << QStringList { R"(Sendto failed for "" : 22)" };
    // Without SO_BROADCAST the kernel refuses it (EACCES).
    QTest::newRow("broadcast of the /24")
        << "127.1.2.255" << QString() << QStringList { R"(Sendto failed for "127.1.2.255" : 13)" };
}

void TestPingWorker::destination()
{
    QFETCH(QString, address);
    QFETCH(QString, answeredBy);
    QFETCH(QStringList, lines);

    WorkerThread run(new PingWorker(address));
    QVERIFY(run.runToFirstResult());

    QCOMPARE(capture->lines(), lines);
    if (answeredBy.isEmpty()) {
        QCOMPARE(latencies(run.results).first(), -1);
        QCOMPARE(responder->totalRequestCount(), 0);
    } else {
        QVERIFY(latencies(run.results).first() >= 0);
        QCOMPARE(responder->requestCount(answeredBy), 1);
        QCOMPARE(responder->totalRequestCount(), 1);
    }
}

void TestPingWorker::stopBeforeTick()
{
    WorkerThread run(new PingWorker(target));
    run.start();
    QVERIFY(run.results.wait(10000));
    // From this thread, as the window does: the flag alone stops the ticks.
    run.worker()->stop();
    QTest::qWait(1500);
    QCOMPARE(responder->requestCount(target), 1);
    QCOMPARE(run.results.size(), 1);
    QVERIFY(run.dispose());
    QCOMPARE(run.results.size(), 1);
}

void TestPingWorker::sendRequest(std::unique_ptr<icmp::Socket> &socket, std::int64_t &sent)
{
    icmp::Platform &platform = icmp::Platform::system();
    int error = 0;
    socket = platform.openSocket(&error);
    QVERIFY2(socket, qPrintable(QString::number(error)));
    const std::uint32_t destination = IcmpDatagrams::address(target);
    const icmp::EchoRequestId id { 0x4321, 1 };
    QVERIFY(socket->restrictTo(destination, id.identifier));

    unsigned char request[32];
    icmp::writeEchoRequest(request, sizeof request, id);
    sent = platform.counter();
    QVERIFY(socket->send(request, sizeof request, destination));
}

void TestPingWorker::kernelNotesArrival()
{
    // The system's own arrival time lies between the send and the receive.
    Behaviour later;
    later.delayMs = 20;
    responder->setBehaviour(target, later);
    std::unique_ptr<icmp::Socket> socket;
    std::int64_t sent = 0;
    sendRequest(socket, sent);
    if (QTest::currentTestFailed())
        return;
    // The reply arrives after 20 ms and waits to be read.
    QTest::qSleep(100);
    unsigned char buffer[1024];
    const icmp::Socket::Received reply = socket->receive(buffer, sizeof buffer, 5000);
    const std::int64_t received = icmp::Platform::system().counter();
    QCOMPARE(reply.status, icmp::Socket::Received::Status::Datagram);

    const std::int64_t arrival = reply.arrival;
    QVERIFY2(arrival >= sent + 20 * 1000000 && arrival < received - 40 * 1000000,
             qPrintable(QStringLiteral("%1 %2 %3").arg(sent).arg(arrival).arg(received)));
}

void TestPingWorker::arrivalNotesHeldWhileStarted()
{
    // While the library is started, as each worker starts it, one socket
    // keeps the kernel noting arrivals: the probes' own sockets, each living
    // for one probe, would switch that on and off with every probe.
    icmp::Platform &platform = icmp::Platform::system();
    using ProcessResources::openSockets;
    const QSet<int> before = openSockets();
    QCOMPARE(platform.startup(), 0);
    const QSet<int> held = openSockets() - before;
    QCOMPARE(platform.startup(), 0);
    QCOMPARE(openSockets() - before, held);
    QCOMPARE(held.size(), 1);
    int flags = 0;
    socklen_t size = sizeof flags;
    QCOMPARE(::getsockopt(*held.begin(), SOL_SOCKET, SO_TIMESTAMPING, &flags, &size), 0);
    QVERIFY(flags & SOF_TIMESTAMPING_RX_SOFTWARE);
    platform.cleanup();
    QCOMPARE(openSockets() - before, held);
    platform.cleanup();
    QCOMPARE(openSockets() - before, QSet<int>());
}

void TestPingWorker::socketKind()
{
    const int raw = listedSockets("raw");
    const int datagram = listedSockets("icmp");
    // A datagram socket is listed once its first send gives it its port.
    std::unique_ptr<icmp::Socket> socket;
    std::int64_t sent = 0;
    sendRequest(socket, sent);
    if (QTest::currentTestFailed())
        return;
    const bool allowed = datagramAllowed();
    QCOMPARE(listedSockets("icmp"), datagram + (allowed ? 1 : 0));
    QCOMPARE(listedSockets("raw"), raw + (allowed ? 0 : 1));
}

void TestPingWorker::kernelNotesDeparture()
{
    // The system's note of the request leaving lies between the count read
    // before the send and the reply's arrival.
    Behaviour later;
    later.delayMs = 20;
    responder->setBehaviour(target, later);
    std::unique_ptr<icmp::Socket> socket;
    std::int64_t before = 0;
    sendRequest(socket, before);
    if (QTest::currentTestFailed())
        return;
    unsigned char buffer[1024];
    const icmp::Socket::Received reply = socket->receive(buffer, sizeof buffer, 5000);
    QCOMPARE(reply.status, icmp::Socket::Received::Status::Datagram);

    const std::int64_t departure = socket->departure();
    QVERIFY2(departure >= before && departure + 20 * 1000000 <= reply.arrival,
             qPrintable(QStringLiteral("%1 %2 %3").arg(before).arg(departure).arg(reply.arrival)));
}

void TestPingWorker::interruptEndsWait()
{
    // stop() wakes a probe waiting for a silent target through its socket.
    Behaviour silent;
    silent.reply = false;
    responder->setBehaviour(target, silent);
    std::unique_ptr<icmp::Socket> socket;
    std::int64_t sent = 0;
    sendRequest(socket, sent);
    if (QTest::currentTestFailed())
        return;

    std::thread stopper([&socket] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        socket->interrupt();
    });
    // One wait far longer than the test: it ends through the interruption.
    unsigned char buffer[64];
    const icmp::Socket::Received result = socket->receive(buffer, sizeof buffer, 60000);
    stopper.join();
    QCOMPARE(result.status, icmp::Socket::Received::Status::Failed);
    QCOMPARE(socket->receive(buffer, sizeof buffer, 0).status,
             icmp::Socket::Received::Status::Failed);
}

namespace {
constexpr unsigned char untouched = 0xA5;

// The calling thread's stack: its lowest address and its size.
std::pair<unsigned char *, std::size_t> threadStack()
{
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    void *low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    return { static_cast<unsigned char *>(low), size };
}

// Marks the unused part of the calling thread's stack.
__attribute__((noinline, no_sanitize("address"))) void paintStack()
{
    const auto [low, size] = threadStack();
    (void)size;
    // Well below this frame, so nothing in use is overwritten.
    volatile unsigned char *end =
        static_cast<unsigned char *>(__builtin_frame_address(0)) - 4096;
    for (volatile unsigned char *byte = low; byte < end; ++byte)
        *byte = untouched;
}

// How deep the calling thread's stack has ever been used since painting.
__attribute__((noinline, no_sanitize("address"))) std::size_t stackUsed()
{
    const auto [low, size] = threadStack();
    std::size_t clean = 0;
    while (clean < size && static_cast<volatile unsigned char *>(low)[clean] == untouched)
        ++clean;
    return size - clean;
}
} // namespace

void TestPingWorker::stackHeadroom()
{
    // Worker threads get a small stack; a probe with its debug lines must
    // leave two thirds of it.
    Behaviour noisy;
    noisy.tooShort = 2;
    noisy.delayMs = 5;
    responder->setBehaviour(target, noisy);
    auto *worker = new PingWorker(target);
    WorkerThread run(worker);
    // Painted after the first probe; the later ones run from the event loop.
    QObject::connect(worker->thread(), &QThread::started, worker, &paintStack, Qt::DirectConnection);
    run.start();
    QTRY_VERIFY_WITH_TIMEOUT(run.results.size() >= 3, 10000);
    std::size_t used = 0;
    QMetaObject::invokeMethod(worker, [&used] { used = stackUsed(); }, Qt::BlockingQueuedConnection);
    QVERIFY(run.dispose());
    std::printf("worker thread stack used: %zu of %u bytes\n", used, PingWorker::threadStackSize);
    QVERIFY2(used * 3 <= PingWorker::threadStackSize, qPrintable(QString::number(used)));
}

QTEST_GUILESS_MAIN(TestPingWorker)
#include "tst_pingworker.moc"
