// SPDX-License-Identifier: MIT
#include "support/probercontract.h"

#include <QtTest>

#include "probe/pingworker.h"
#include "support/icmpdatagrams.h"
#include "support/pingworkertestaccess.h"
#include "support/workerthread.h"

namespace {
// Beyond the hosts with behaviours of their own.
constexpr int firstOfMany = 30;
constexpr int manyCount = 64;
} // namespace

std::vector<ProberContract::Layer> ProberContract::layers()
{
    return { { "system", &icmp::Platform::system() } };
}

std::optional<QList<QByteArray>> ProberContract::requestsSeen(const QString &) const
{
    return std::nullopt;
}

void ProberContract::init()
{
    capture = std::make_unique<MessageCapture>();
}

void ProberContract::cleanup()
{
    capture.reset();
}

void ProberContract::addLayerRows()
{
    QTest::addColumn<icmp::Platform *>("platform");
    for (const Layer &layer : layers())
        QTest::newRow(layer.name) << layer.platform;
}

void ProberContract::waitForRequest(const QString &address)
{
    if (requestsSeen(address)) {
        QTRY_COMPARE_WITH_TIMEOUT(requestsSeen(address)->size(), 1, 10000);
    } else {
        // Plenty for the thread to start and send.
        QTest::qWait(300);
    }
}

void ProberContract::sequenceWraps_data()
{
    addLayerRows();
}

void ProberContract::sequenceWraps()
{
    // 65535 probes are out of reach: set the counter and probe by hand. Each
    // reply must be matched, also where the kernel rewrote the identifier.
    QFETCH(icmp::Platform *, platform);
    PingWorker worker(promptAddress(), *platform);
    const QList<int> values = PingWorkerTestAccess::latenciesFrom(worker, 65534, 3);
    QCOMPARE(values.size(), 3);
    QVERIFY(!values.contains(-1));
    if (const auto requests = requestsSeen(promptAddress())) {
        QList<quint16> sequences;
        for (const QByteArray &request : *requests)
            sequences.append(IcmpDatagrams::sequence(request));
        QCOMPARE(sequences, (QList<quint16> { 65534, 65535, 0 }));
    }
    QCOMPARE(capture->lines(), QStringList());
}

void ProberContract::manyWorkers_data()
{
    addLayerRows();
}

void ProberContract::manyWorkers()
{
    // Each probe sees its own reply only: no wrong-IP lines, no -1.
    QFETCH(icmp::Platform *, platform);
    const QStringList hosts = testSubnetHosts(firstOfMany, manyCount);
    WorkerThreads runs(hosts, *platform);
    QVERIFY(runs.runFor(3500));

    QCOMPARE(runs.shortOfReplies(3), QStringList());
    QCOMPARE(capture->lines(), QStringList());
    if (requestsSeen(hosts.first())) {
        int requests = 0;
        for (const QString &host : hosts)
            requests += requestsSeen(host)->size();
        QCOMPARE(requests, runs.resultCount());
    }
}

void ProberContract::stopDuringWait_data()
{
    addLayerRows();
}

void ProberContract::stopDuringWait()
{
    QFETCH(icmp::Platform *, platform);
    WorkerThread run(new PingWorker(silentAddress(), *platform));
    run.start();
    waitForRequest(silentAddress());
    // Well inside the 2000 ms the probe would wait otherwise.
    QVERIFY(run.dispose(1000));
    QCOMPARE(run.results.size(), 0);
    QCOMPARE(capture->lines(), QStringList());
}
