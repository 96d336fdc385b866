// SPDX-License-Identifier: MIT
// The prober where no ICMP socket may be opened: no CAP_NET_RAW and a
// ping_group_range that admits no group (netns-unprivileged-run.sh refused).
#include <QtTest>

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "probe/pingworker.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/refusedprobes.h"
#include "support/workerthread.h"

namespace {
const QString hint = QStringLiteral(
    "Raw ICMP sockets need CAP_NET_RAW (sudo setcap cap_net_raw+ep <program>) or unprivileged "
    "ICMP must be allowed (sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\")");

} // namespace

class TestPingWorkerRefused : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneHintPerRun();
};

void TestPingWorkerRefused::initTestCase()
{
    ZENTIRO_REQUIRE_NETNS();
    QCOMPARE(TestNetwork::icmpSocketError(SOCK_RAW), EPERM);
    QCOMPARE(TestNetwork::icmpSocketError(SOCK_DGRAM), EACCES);
}

void TestPingWorkerRefused::oneHintPerRun()
{
    // The hint is given once per process, so this is the only test to see it.
    MessageCapture capture;
    const QStringList targets { "127.1.2.10", "127.1.2.11", "127.1.2.12" };
    WorkerThreads runs(targets);
    runs.start();
    for (int i = 0; i < runs.size(); ++i)
        QTRY_VERIFY_WITH_TIMEOUT(runs.at(i).results.size() >= 2, 10000);
    QVERIFY(runs.dispose());

    // Every probe: -1 and its own line with the raw socket's refusal (EPERM).
    verifyRefusedProbes(runs, targets, capture.lines(), hint, EPERM, 0);
}

QTEST_GUILESS_MAIN(TestPingWorkerRefused)
#include "tst_pingworker_refused.moc"
