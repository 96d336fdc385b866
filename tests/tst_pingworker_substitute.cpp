// SPDX-License-Identifier: MIT
// The prober's failure paths and debug lines, through a substitute platform
// layer: what the kernel cannot be made to do on demand.
#include <QtTest>

#include <memory>

#include "probe/pingworker.h"
#include "support/fakeicmpplatform.h"
#include "support/icmpdatagrams.h"
#include "support/messagecapture.h"
#include "support/workerthread.h"

namespace {
// The address probed by default and the source of the scripted answers. The expected log lines and
// requestDatagram() spell it out again, so it can't be changed here alone.
const QString target = QStringLiteral("127.1.2.10");
// Nanoseconds in a millisecond: the script and the delays count in nanoseconds, the expected
// latencies in whole milliseconds.
constexpr qint64 ms = 1000000;

// The time counts from when the request left, not from the arrival before it. The answer is given
// as a function because it has to be built from the request, which exists only once the probe has
// sent it.
FakeIcmpPlatform::Arrival reply(qint64 afterNs)
{
    return { afterNs, target, &FakeIcmpPlatform::echoReply };
}

// The bytes come from the same function as in reply(); only the source differs, so a probe that
// didn't look at the sender would take it for its answer.
FakeIcmpPlatform::Arrival fromOther(qint64 afterNs)
{
    return { afterNs, QStringLiteral("127.0.0.9"), &FakeIcmpPlatform::echoReply };
}

// The IPv4 datagram that carried a request, for quotes.
QByteArray requestDatagram(const QByteArray &request)
{
    return IcmpDatagrams::datagram(QStringLiteral("127.0.0.1"), QStringLiteral("127.1.2.10"), request);
}

// A message from the target built from the request that was sent.
FakeIcmpPlatform::Arrival aboutRequest(qint64 afterNs, QByteArray (*build)(const QByteArray &))
{
    // build makes the ICMP part alone and the IPv4 header is put around it here. The pointer is
    // captured by value since the lambda runs long after this function has returned.
    return { afterNs, target, [build](const QByteArray &request) {
                return IcmpDatagrams::datagram(target, QStringLiteral("127.0.0.1"), build(request));
            } };
}

// Fixed bytes whatever was sent, for datagrams that are malformed or must not fit the request.
// They include the IPv4 header, and an empty array stands for a receive of 0 bytes.
FakeIcmpPlatform::Arrival raw(qint64 afterNs, const QByteArray &datagram)
{
    return { afterNs, target, [datagram](const QByteArray &) { return datagram; } };
}
} // namespace

// QTest stores the values of a data column by meta-type, so the list has to be known as one before
// datagrams_data() can use it.
Q_DECLARE_METATYPE(QList<FakeIcmpPlatform::Arrival>)

class TestPingWorkerSubstitute : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void socketLibrary_data();
    void socketLibrary();
    void failedProbe_data();
    void failedProbe();
    void receiveFails();
    void datagrams_data();
    void datagrams();
    void stopBeforeThreadStartsProbesNothing();
    void lateWakeUp_data();
    void lateWakeUp();
    void lateSend_data();
    void lateSend();

private:
    // Runs one worker on its own thread to its first result, which must
    // carry this latency.
    void expectFirstResult(const QString &address, int latency);

    // New for each row. The worker runs on this very object, and the tests read its counters once
    // the run is over.
    std::unique_ptr<FakeIcmpPlatform> platform;
    // The lines written since init(). Tests compare the whole list, so an unexpected extra line
    // fails them as well.
    std::unique_ptr<MessageCapture> capture;
};

// QTest calls this before each data row, so errors, delays and counters set by one row don't reach
// the next.
void TestPingWorkerSubstitute::init()
{
    platform = std::make_unique<FakeIcmpPlatform>();
    capture = std::make_unique<MessageCapture>();
}

void TestPingWorkerSubstitute::cleanup()
{
    // Ended in the reverse order of init(): the capture stops while the platform still exists.
    capture.reset();
    platform.reset();
}

// A failed check returns from this function only, so the caller goes on with its own comparisons
// although the test is already marked as failed. The worker thread's object ends with this scope;
// callers compare clean-ups and closed sockets only after that.
void TestPingWorkerSubstitute::expectFirstResult(const QString &address, int latency)
{
    WorkerThread run(new PingWorker(address, *platform));
    QVERIFY(run.runToFirstResult());
    QCOMPARE(latencies(run.results).first(), latency);
}

void TestPingWorkerSubstitute::socketLibrary_data()
{
    QTest::addColumn<int>("startupResult");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("cleanups");

    QTest::newRow("start-up succeeds") << 0 << QStringList() << 1;
    // The worker is still built and still probes; it has no start-up to release.
    QTest::newRow("start-up fails") << 10091 << QStringList { "WSAStartup failed: 10091" } << 0;
}

// A start-up is tried once whatever it returns, but a clean-up may follow only one that succeeded:
// result 0 gives 1 start-up and 1 clean-up, result 10091 gives 1 and 0.
void TestPingWorkerSubstitute::socketLibrary()
{
    QFETCH(int, startupResult);
    QFETCH(QStringList, lines);
    QFETCH(int, cleanups);

    platform->startupResult = startupResult;
    platform->script = { reply(3 * ms) };
    expectFirstResult(target, 3);
    QCOMPARE(capture->lines(), lines);
    QCOMPARE(platform->startups(), 1);
    QCOMPARE(platform->cleanups(), cleanups);
}

// An error of 0 lets that step succeed, so each row fails at one place. The two counts tell how
// far the probe came: 0 sockets when creation fails, 1 socket and 0 requests when it ends between
// the two.
void TestPingWorkerSubstitute::failedProbe_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("socketError");
    QTest::addColumn<int>("restrictError");
    QTest::addColumn<int>("sendError");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("socketsOpened");
    QTest::addColumn<int>("requestsSent");

    QTest::newRow("socket creation fails")
        << target << 10013 << 0 << 0 << R"(Socket creation failed for "127.1.2.10" : 10013)" << 0 << 0;
    QTest::newRow("send fails")
        << target << 0 << 0 << 10051 << R"(Sendto failed for "127.1.2.10" : 10051)" << 1 << 0;
    // Refused in a step of its own ahead of the send, yet reported in the same words as a failed
    // send.
    QTest::newRow("destination refused before sending")
        << target << 0 << 13 << 0 << R"(Sendto failed for "127.1.2.10" : 13)" << 1 << 0;
    // The last character is the letter O, not a zero. No error is set in this row, so 10022 comes
    // from the address alone.
    QTest::newRow("destination is no address")
        << "127.1.2.1O" << 0 << 0 << 0 << R"(Sendto failed for "127.1.2.1O" : 10022)" << 1 << 0;
    // 300 must be refused, not cut to a byte: 300 - 256 = 44 would probe another host.
    QTest::newRow("destination part above 255")
        << "127.1.2.300" << 0 << 0 << 0 << R"(Sendto failed for "127.1.2.300" : 10022)" << 1 << 0;
}

void TestPingWorkerSubstitute::failedProbe()
{
    QFETCH(QString, address);
    QFETCH(int, socketError);
    QFETCH(int, restrictError);
    QFETCH(int, sendError);
    QFETCH(QString, line);
    QFETCH(int, socketsOpened);
    QFETCH(int, requestsSent);

    platform->socketError = socketError;
    platform->restrictError = restrictError;
    platform->sendError = sendError;
    // An answer is ready in every row, so -1 can only come from the failure and not from silence.
    platform->script = { reply(1 * ms) };
    expectFirstResult(address, -1);
    QCOMPARE(capture->lines(), QStringList { line });
    QCOMPARE(platform->socketsOpened(), socketsOpened);
    // Compared with the sockets opened, so a socket must be closed on the failing paths too.
    QCOMPARE(platform->socketsClosed(), socketsOpened);
    QCOMPARE(platform->sent().size(), requestsSent);
}

void TestPingWorkerSubstitute::receiveFails()
{
    // Any failure but the time-out while waiting (WSAENETDOWN here): -1 at
    // once, without a line.
    platform->receiveError = 10050;
    // The reply would give 1 ms if it were read; -1 shows that the error ended the probe first.
    platform->script = { reply(1 * ms) };
    expectFirstResult(target, -1);
    QCOMPARE(capture->lines(), QStringList());
    QCOMPARE(platform->sent().size(), 1);
    QCOMPARE(platform->socketsClosed(), platform->socketsOpened());
}

// Most rows put a good reply last to tell what the probe did with the messages before it: its time
// as the latency means they were skipped, -1 means the probe ended before reading it. Times all
// count from the request.
void TestPingWorkerSubstitute::datagrams_data()
{
    QTest::addColumn<QList<FakeIcmpPlatform::Arrival>>("script");
    QTest::addColumn<int>("latency");
    QTest::addColumn<QStringList>("lines");

    // The quotes around the probed address belong to the logged line, hence the raw string.
    const QString wrongSource = R"(Received reply from wrong IP for "127.1.2.10" : 127.0.0.9)";
    // A bare IPv4 header of 20 bytes, to which the rows append the ICMP part they need.
    const QByteArray header = IcmpDatagrams::datagram(target, QStringLiteral("127.0.0.1"), QByteArray());

    // 0 is a valid latency and must not be confused with -1, the sign of no answer.
    QTest::newRow("reply within a millisecond") << QList<FakeIcmpPlatform::Arrival> { reply(900000) }
                                                << 0 << QStringList();
    // 1900000 / 1000000 gives 1 in whole numbers; rounding would report 2.
    QTest::newRow("reply after 1.9 ms is truncated") << QList<FakeIcmpPlatform::Arrival> { reply(1900000) }
                                                     << 1 << QStringList();
    QTest::newRow("reply after 30 ms") << QList<FakeIcmpPlatform::Arrival> { reply(30 * ms) } << 30
                                       << QStringList();
    QTest::newRow("nothing within 2000 ms") << QList<FakeIcmpPlatform::Arrival> { reply(2001 * ms) }
                                            << -1 << QStringList();
    // The first receive ends at 1500 ms and the second waits 3400 - 1500 = 1900 ms, still under
    // 2000. A limit on the whole probe would give -1 here.
    QTest::newRow("the time-out counts per receive")
        << QList<FakeIcmpPlatform::Arrival> { fromOther(1500 * ms), reply(3400 * ms) } << 3400
        << QStringList { wrongSource };
    // With the next row this fixes the limit of five messages: four are passed over and the fifth
    // may still be the answer.
    QTest::newRow("four from another source, then the reply")
        << QList<FakeIcmpPlatform::Arrival> { fromOther(1 * ms), fromOther(2 * ms), fromOther(3 * ms),
                                              fromOther(4 * ms), reply(5 * ms) }
        << 5 << QStringList { wrongSource, wrongSource, wrongSource, wrongSource };
    // The fifth foreign message uses up the last try, so the reply at 6 ms is not read. Each one
    // still writes its line.
    QTest::newRow("five from another source end the probe")
        << QList<FakeIcmpPlatform::Arrival> { fromOther(1 * ms), fromOther(2 * ms), fromOther(3 * ms),
                                              fromOther(4 * ms), fromOther(5 * ms), reply(6 * ms) }
        << -1 << QStringList { wrongSource, wrongSource, wrongSource, wrongSource, wrongSource };
    // A receive of no bytes at all ends the probe like a failed one.
    QTest::newRow("a receive of 0 bytes")
        << QList<FakeIcmpPlatform::Arrival> { raw(1 * ms, QByteArray()), reply(2 * ms) } << -1
        << QStringList();
    // 20 + 7 = 27 bytes, one short of a whole ICMP header. The datagram is reported and skipped,
    // and the reply at 2 ms counts.
    QTest::newRow("ICMP part shorter than 8 bytes")
        << QList<FakeIcmpPlatform::Arrival> { raw(1 * ms, header + QByteArray(7, '\0')), reply(2 * ms) }
        << 2 << QStringList { R"(Received packet too small for "127.1.2.10" , size: 27)" };
    // The first byte 4f means version 4 and a header of 15 words, 15 * 4 = 60 bytes, but only 1 +
    // 39 = 40 arrived. The length has to be checked against the bytes received before anything
    // behind the header is read.
    QTest::newRow("header length beyond the datagram")
        << QList<FakeIcmpPlatform::Arrival> { raw(1 * ms, QByteArray::fromHex("4f") + QByteArray(39, '\0')),
                                              reply(2 * ms) }
        << 2 << QStringList { R"(Received packet too small for "127.1.2.10" , size: 40)" };
    // The quote holds this probe's own request, so the message is its answer: -1 at 1 ms, without
    // waiting for the reply.
    QTest::newRow("unreachable from the target about this request")
        << QList<FakeIcmpPlatform::Arrival> { aboutRequest(1 * ms, [](const QByteArray &request) {
                                                  return IcmpDatagrams::unreachableAbout(
                                                      requestDatagram(request));
                                              }),
                                              reply(2 * ms) }
        << -1 << QStringList();
    // An unreachable whose quote is not this probe's request is some other
    // traffic's: counted like any other message, no answer.
    QTest::newRow("unreachable from the target with a zero-filled quote")
        << QList<FakeIcmpPlatform::Arrival> { raw(1 * ms, header + IcmpDatagrams::message(3, 1, 0, 0, QByteArray(28, '\0'))),
                                              reply(2 * ms) }
        << 2 << QStringList();
    QTest::newRow("a bad checksum first, then the reply")
        << QList<FakeIcmpPlatform::Arrival> { aboutRequest(1 * ms, [](const QByteArray &request) {
                                                  QByteArray forged = IcmpDatagrams::echoReplyTo(request);
                                                  // Byte 2 is the upper half of the ICMP checksum.
                                                  // Only the checksum is spoilt; everything else still
                                                  // matches the request, so nothing but verifying it
                                                  // can reject this message.
                                                  forged[2] = char(forged[2] ^ 0x5A);
                                                  return forged;
                                              }),
                                              reply(2 * ms) }
        << 2 << QStringList();
    // Types 11, 8, 13 and 5 are no echo replies, and the last is one whose zero fields don't match
    // the request. Together they use up the five tries, but unlike messages from a wrong source
    // they write no line.
    QTest::newRow("five of another type or mismatched")
        << QList<FakeIcmpPlatform::Arrival> { raw(1 * ms, header + IcmpDatagrams::message(11, 0, 0, 0)),
                                              raw(1 * ms, header + IcmpDatagrams::message(8, 0, 0, 0)),
                                              raw(1 * ms, header + IcmpDatagrams::message(13, 0, 0, 0)),
                                              raw(1 * ms, header + IcmpDatagrams::message(5, 0, 0, 0)),
                                              raw(1 * ms, header + IcmpDatagrams::message(0, 0, 0, 0)),
                                              reply(2 * ms) }
        << -1 << QStringList();
    // 20 + 2000 = 2020 bytes don't fit the buffer. The probe passes over the datagram without a
    // line and takes the next one.
    QTest::newRow("datagram longer than the receive buffer")
        << QList<FakeIcmpPlatform::Arrival> { raw(1 * ms, header + QByteArray(2000, '\0')), reply(2 * ms) }
        << 2 << QStringList();
}

void TestPingWorkerSubstitute::datagrams()
{
    QFETCH(QList<FakeIcmpPlatform::Arrival>, script);
    QFETCH(int, latency);
    QFETCH(QStringList, lines);

    platform->script = script;
    expectFirstResult(target, latency);
    QCOMPARE(capture->lines(), lines);
    QCOMPARE(platform->socketsClosed(), platform->socketsOpened());
}

void TestPingWorkerSubstitute::stopBeforeThreadStartsProbesNothing()
{
    // Probing switched off right after it was switched on: the stop reaches
    // the worker before its thread has run startPing().
    platform->script = { reply(1 * ms) };
    WorkerThread run(new PingWorker(target, *platform));
    // Called before start(), so the worker has to remember the stop until its thread gets to
    // startPing().
    run.worker()->stop();
    run.start();
    QVERIFY(run.dispose());
    // Delivers whatever is still queued for this thread; without it a late result would be missed
    // and the count of 0 would prove nothing.
    QCoreApplication::processEvents();
    QCOMPARE(run.results.size(), 0);
    QCOMPARE(platform->socketsOpened(), 0);
    QVERIFY(platform->sent().isEmpty());
}

void TestPingWorkerSubstitute::lateWakeUp_data()
{
    QTest::addColumn<bool>("noteArrivals");
    QTest::addColumn<int>("latency");
    // With the arrival noted the delay of the thread drops out and 7 remains; without it the
    // wake-up counts, 7 + 30 = 37.
    QTest::newRow("arrival noted by the system: the reply's own time") << true << 7;
    QTest::newRow("no arrival noted: the time of the wake-up") << false << 37;
}

void TestPingWorkerSubstitute::lateWakeUp()
{
    QFETCH(bool, noteArrivals);
    QFETCH(int, latency);
    // A reply after 7 ms that the prober's thread only sees 30 ms later.
    platform->script = { reply(7 * ms) };
    platform->wakeUpDelayNs = 30 * ms;
    platform->noteArrivals = noteArrivals;
    expectFirstResult(target, latency);
}

void TestPingWorkerSubstitute::lateSend_data()
{
    QTest::addColumn<bool>("noteDepartures");
    QTest::addColumn<int>("latency");
    // The same at the other end of the measurement: 7 with the departure noted, 20 + 7 = 27 when
    // counted from before the send.
    QTest::newRow("departure noted by the system: from when the request left") << true << 7;
    QTest::newRow("no departure noted: from the counter read before the send") << false << 27;
}

void TestPingWorkerSubstitute::lateSend()
{
    QFETCH(bool, noteDepartures);
    QFETCH(int, latency);
    // A request that leaves 20 ms after the prober read the counter, and its
    // reply 7 ms after that.
    platform->script = { reply(7 * ms) };
    platform->sendDelayNs = 20 * ms;
    platform->noteDepartures = noteDepartures;
    // Fixed in both rows, so that only the departure can make the difference.
    platform->noteArrivals = true;
    expectFirstResult(target, latency);
}

QTEST_GUILESS_MAIN(TestPingWorkerSubstitute)
#include "tst_pingworker_substitute.moc"
