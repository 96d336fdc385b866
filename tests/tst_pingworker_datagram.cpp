// SPDX-License-Identifier: MIT
// The prober without CAP_NET_RAW, on the unprivileged ICMP datagram socket.
// netns-unprivileged-run.sh runs it in a private network namespace whose
// ping_group_range admits its group, the echo responder in a process of its
// own answering with the behaviours given in tests/CMakeLists.txt.
#include <QtTest>

#include <cerrno>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "probe/pingworker.h"
#include "support/netns.h"
#include "support/probercontract.h"
#include "support/workerthread.h"

class TestPingWorkerDatagram : public ProberContract
{
    Q_OBJECT

private slots:
    void initTestCase();
    void probe_data();
    void probe();
};

void TestPingWorkerDatagram::initTestCase()
{
    ZENTIRO_REQUIRE_NETNS();
    QCOMPARE(TestNetwork::icmpSocketError(SOCK_RAW), EPERM);
    QCOMPARE(TestNetwork::icmpSocketError(SOCK_DGRAM), 0);
}

void TestPingWorkerDatagram::probe_data()
{
    QTest::addColumn<QString>("address");
    // -1, or the least latency the probe may report.
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("reply at once") << promptAddress() << 0 << QStringList();
    QTest::newRow("reply after 30 ms") << "127.1.2.11" << 30 << QStringList();
    QTest::newRow("silent") << silentAddress() << -1 << QStringList();
    // These get their reply 1500 ms later, which the probe must not wait for.
    QTest::newRow("host unreachable from the target") << "127.1.2.13" << -1 << QStringList();
    QTest::newRow("port unreachable from the target") << "127.1.2.14" << -1 << QStringList();
    QTest::newRow("five with another sequence number") << "127.1.2.17" << -1 << QStringList();
    QTest::newRow("five with another code") << "127.1.2.18" << -1 << QStringList();
    // These get their reply 40 ms later, which the probe must take.
    QTest::newRow("host unreachable and replies from another address")
        << "127.1.2.15" << 40 << QStringList();
    QTest::newRow("port unreachable from another address") << "127.1.2.16" << 40 << QStringList();
    QTest::newRow("non-matching replies, an older sequence number among them")
        << "127.1.2.19" << 40 << QStringList();
    QTest::newRow("too short from the target") << "127.1.2.21" << 40 << QStringList();
    // The kernel hands this socket only replies carrying its identifier: five
    // with another one never arrive and the reply 300 ms later is taken.
    QTest::newRow("five with another identifier") << "127.1.2.20" << 300 << QStringList();
    QTest::newRow("broadcast of the /24")
        << "127.1.2.255" << -1 << QStringList { R"(Sendto failed for "127.1.2.255" : 13)" };
}

void TestPingWorkerDatagram::probe()
{
    QFETCH(QString, address);
    QFETCH(int, expected);
    QFETCH(QStringList, lines);

    WorkerThread run(new PingWorker(address));
    QVERIFY(run.runToFirstResult());

    const int latency = latencies(run.results).first();
    if (expected < 0)
        QCOMPARE(latency, -1);
    else
        QVERIFY2(latency >= expected, qPrintable(QString::number(latency)));
    QCOMPARE(capture->lines(), lines);
}

QTEST_GUILESS_MAIN(TestPingWorkerDatagram)
#include "tst_pingworker_datagram.moc"
