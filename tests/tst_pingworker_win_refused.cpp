// SPDX-License-Identifier: MIT
// The Windows prober where neither way of probing is open: no raw sockets
// (no administrator; under Wine no CAP_NET_RAW) and the ICMP helper turned
// down too (under Wine, ping_group_range admits no group).
#include <QtTest>

#include <winsock2.h>

#include "probe/pingworker.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/refusedprobes.h"
#include "support/workerthread.h"

namespace {
const QString hint = QStringLiteral(
    "Raw ICMP sockets need an administrator and the system's ICMP helper was refused too "
    "(under Wine, allow unprivileged ICMP: sudo sysctl -w "
    "net.ipv4.ping_group_range=\"0 2147483647\")");
} // namespace

class TestPingWorkerWinRefused : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oneHintPerRun();
};

void TestPingWorkerWinRefused::initTestCase()
{
    ZENTIRO_REQUIRE_NETNS();
    WSADATA data;
    QCOMPARE(WSAStartup(MAKEWORD(2, 2), &data), 0);
    const SOCKET raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    const int error = WSAGetLastError();
    if (raw != INVALID_SOCKET)
        closesocket(raw);
    WSACleanup();
    QCOMPARE(raw, INVALID_SOCKET);
    QCOMPARE(error, WSAEACCES);
}

void TestPingWorkerWinRefused::oneHintPerRun()
{
    // The hint is given once per process, so this is the only test to see it.
    MessageCapture capture;
    const QStringList targets { "127.1.2.10", "127.1.2.11", "127.1.2.12" };
    WorkerThreads runs(targets);
    runs.start();
    for (int i = 0; i < runs.size(); ++i)
        QTRY_VERIFY_WITH_TIMEOUT(runs.at(i).results.size() >= 3, 20000);
    QVERIFY(runs.dispose());

    // Every probe: -1. A worker's first probe may go through the helper
    // before the system has turned it down, without a line; from then on
    // each probe writes the raw socket's refusal (WSAEACCES).
    verifyRefusedProbes(runs, targets, capture.lines(), hint, WSAEACCES, 1);
}

QTEST_GUILESS_MAIN(TestPingWorkerWinRefused)
#include "tst_pingworker_win_refused.moc"
