// SPDX-License-Identifier: MIT
// IPv6 through the system's IPv6 ICMP helper under Wine, inside the private
// namespace of wine-netns-run.sh, where the kernel answers ::1. Wine
// implements neither Icmp6CreateFile nor Icmp6SendEcho2: then the test says
// so and skips; tst_pingworker6_substitute covers the probe's steps.
#include <QtTest>

#include <memory>

#include "probe/icmp/icmpplatform.h"
#include "probe/pingworker.h"
#include "support/netns.h"
#include "support/pingworkertestaccess.h"

class TestPingWorker6Win : public QObject
{
    Q_OBJECT

private slots:
    void loopbackShowsLatency();
};

void TestPingWorker6Win::loopbackShowsLatency()
{
    ZENTIRO_REQUIRE_NETNS();
    icmp::Platform &platform = icmp::Platform::system();
    QCOMPARE(platform.startup(), 0);
    int error = 0;
    const bool helper = bool(platform.openSocket6(&error));
    platform.cleanup();
    if (!helper)
        QSKIP(qPrintable(QStringLiteral("the system's IPv6 ICMP helper is missing here (Wine implements no "
                                        "Icmp6CreateFile): error %1")
                             .arg(error)));
    PingWorker worker(QStringLiteral("::1"));
    const QList<int> values = PingWorkerTestAccess::latenciesFrom(worker, 1, 2);
    QCOMPARE(values.size(), 2);
    QVERIFY2(!values.contains(-1), qPrintable(QString::number(values.first())));
}

QTEST_GUILESS_MAIN(TestPingWorker6Win)
#include "tst_pingworker6_win.moc"
