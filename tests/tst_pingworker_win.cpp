// SPDX-License-Identifier: MIT
// The Windows prober under Wine, on raw sockets and on the system's ICMP
// helper, answered by the echo responder that wine-netns-run.sh starts
// beside it in a private network namespace, with the behaviours given in
// tests/windows.cmake. CTest runs it as root and again without CAP_NET_RAW.
#include <QtTest>

#include <winsock2.h>

#include <memory>
#include <vector>

#include "probe/pingworker.h"
#include "support/helperplatform_win.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/probercontract.h"
#include "support/workerthread.h"

namespace {
// How the probes go out: raw sockets, or the helper a user without
// administrator rights gets.
enum class Way { Raw, Helper };

// Answers after 200 ms.
const QString slow = QStringLiteral("127.1.2.22");

// Start-ups of the socket library this process holds: released one by one
// until none is left, then taken again.
int winsockStartups()
{
    int count = 0;
    while (WSACleanup() == 0)
        ++count;
    for (int i = 0; i < count; ++i) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    return count;
}
} // namespace

Q_DECLARE_METATYPE(Way)

class TestPingWorkerWin : public ProberContract
{
    Q_OBJECT

protected:
    std::vector<Layer> layers() override;

private slots:
    void initTestCase();
    void cleanup();
    void probe_data();
    void probe();
    void replyAsStopped_data();
    void replyAsStopped();
    void socketLibraryPerWorker();

private:
    icmp::Platform &platform(Way way);

    HelperPlatform helper;
};

void TestPingWorkerWin::initTestCase()
{
    ZENTIRO_REQUIRE_NETNS();
}

void TestPingWorkerWin::cleanup()
{
    capture.reset();
    QVERIFY(!helper.refused());
}

std::vector<ProberContract::Layer> TestPingWorkerWin::layers()
{
    return { { "raw socket", &platform(Way::Raw) }, { "ICMP helper", &platform(Way::Helper) } };
}

icmp::Platform &TestPingWorkerWin::platform(Way way)
{
    return way == Way::Raw ? icmp::Platform::system() : helper;
}

void TestPingWorkerWin::probe_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<QString>("address");
    // -1, or the least latency the probe may report.
    QTest::addColumn<int>("expected");
    // When more than 0: the probe has to end within this many milliseconds.
    QTest::addColumn<int>("withinMs");
    QTest::addColumn<QStringList>("lines");
    // Wine without CAP_NET_RAW sends both ways through the kernel's
    // unprivileged ICMP sockets, which pass on no ICMP error and only
    // replies to their own requests: these rows are for raw sockets.
    QTest::addColumn<bool>("rootOnly");

    struct Row
    {
        const char *name;
        const char *address;
        int raw;
        int helper;
        int withinMs;
        QStringList rawLines;
        QStringList helperLines;
        bool rootOnly = false;
    };
    const Row rows[] = {
        { "reply at once", "127.1.2.10", 0, 0, 0, {}, {} },
        { "reply after 30 ms", "127.1.2.11", 30, 30, 0, {}, {} },
        { "silent", "127.1.2.12", -1, -1, 0, {}, {} },
        // These get their reply 1500 ms later, which the probe must not wait for.
        { "host unreachable from the target", "127.1.2.13", -1, -1, 1500, {}, {}, true },
        { "port unreachable from the target", "127.1.2.14", -1, -1, 1500, {}, {}, true },
        // The system matches the helper's replies by its own sequence
        // number; Wine's helper takes a reply with another code as well.
        { "five with another sequence number", "127.1.2.17", -1, 1500, 0, {}, {} },
        { "five with another code", "127.1.2.18", -1, 0, 0, {}, {} },
        // These get their reply 40 ms later, which a raw socket must take
        // (it hears the target only). The helper's request ends at the
        // unreachable, which does not come from the target.
        { "unreachable and replies from another address", "127.1.2.15", 40, -1, 0, {},
          { R"(Received reply from wrong IP for "127.1.2.15" : 127.0.0.9)" }, true },
        { "port unreachable from another address", "127.1.2.16", 40, -1, 0, {},
          { R"(Received reply from wrong IP for "127.1.2.16" : 127.0.0.9)" }, true },
        { "non-matching replies, an older sequence number among them", "127.1.2.19", 40, 0, 0,
          {}, {}, true },
        // Too long for the receive buffer (WSAEMSGSIZE): skipped, not counted.
        { "six replies over 1024 bytes", "127.1.2.20", 40, 40, 0, {}, {} },
        // Winsock refuses it without SO_BROADCAST (WSAEACCES); the helper
        // learns that only when its request ends.
        { "broadcast of the /24", "127.1.2.255", -1, -1, 0,
          { R"(Sendto failed for "127.1.2.255" : 10013)" }, {} },
        { "no address", "127.1.2.x", -1, -1, 0, { R"(Sendto failed for "127.1.2.x" : 10022)" },
          { R"(Sendto failed for "127.1.2.x" : 10022)" } },
    };
    for (const Way way : { Way::Raw, Way::Helper }) {
        const bool raw = way == Way::Raw;
        for (const Row &row : rows) {
            QTest::addRow("%s: %s", raw ? "raw socket" : "ICMP helper", row.name)
                << way << QString::fromLatin1(row.address) << (raw ? row.raw : row.helper)
                << row.withinMs << (raw ? row.rawLines : row.helperLines) << row.rootOnly;
        }
    }
}

void TestPingWorkerWin::probe()
{
    QFETCH(Way, way);
    QFETCH(QString, address);
    QFETCH(int, expected);
    QFETCH(int, withinMs);
    QFETCH(QStringList, lines);
    QFETCH(bool, rootOnly);
    if (rootOnly && qgetenv("ZENTIRO_WINE_MODE") != "root")
        QSKIP("Wine's unprivileged ICMP passes on no ICMP errors and no foreign replies");

    QElapsedTimer clock;
    clock.start();
    WorkerThread run(new PingWorker(address, platform(way)));
    run.start();
    QVERIFY(run.results.wait(10000));
    const qint64 elapsed = clock.elapsed();
    QVERIFY(run.dispose());

    QCOMPARE(run.results.first().at(0).toString(), address);
    const int latency = latencies(run.results).first();
    if (expected < 0)
        QCOMPARE(latency, -1);
    else
        QVERIFY2(latency >= expected, qPrintable(QString::number(latency)));
    if (withinMs > 0)
        QVERIFY2(elapsed < withinMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(capture->lines(), lines);
}

void TestPingWorkerWin::replyAsStopped_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<int>("stopAfterMs");
    for (const Way way : { Way::Raw, Way::Helper }) {
        for (const int stopAfterMs : { 150, 200, 250 }) {
            QTest::addRow("%s, stopped after %d ms", way == Way::Raw ? "raw socket" : "ICMP helper",
                          stopAfterMs)
                << way << stopAfterMs;
        }
    }
}

void TestPingWorkerWin::replyAsStopped()
{
    // The reply comes 200 ms after the request, about when stop() does:
    // the probe reports the reply or nothing, never a failure.
    QFETCH(Way, way);
    QFETCH(int, stopAfterMs);
    WorkerThread run(new PingWorker(slow, platform(way)));
    run.start();
    QTest::qSleep(stopAfterMs);
    QVERIFY(run.dispose(1000));
    QVERIFY2(run.results.size() <= 1, qPrintable(QString::number(run.results.size())));
    if (!run.results.isEmpty())
        QVERIFY2(latencies(run.results).first() >= 200,
                 qPrintable(QString::number(latencies(run.results).first())));
    QCOMPARE(capture->lines(), QStringList());
    // The reply still on its way would meet the next row's probe, whose
    // worker may get the same address, hence the same identifier.
    QTest::qWait(300);
}

void TestPingWorkerWin::socketLibraryPerWorker()
{
    // One start-up per worker, a whole /24 of them, each released again.
    const int before = winsockStartups();
    std::vector<std::unique_ptr<PingWorker>> workers;
    for (int host = 1; host <= 255; ++host)
        workers.push_back(std::make_unique<PingWorker>(QStringLiteral("127.1.2.%1").arg(host)));
    QCOMPARE(winsockStartups(), before + 255);
    workers.clear();
    QCOMPARE(winsockStartups(), before);
    QCOMPARE(capture->lines(), QStringList());
}

QTEST_GUILESS_MAIN(TestPingWorkerWin)
#include "tst_pingworker_win.moc"
