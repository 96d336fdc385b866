// SPDX-License-Identifier: MIT
// The metrics endpoint as a scraper meets it, on every platform: served on
// the loopback of the test's namespace, answered over the platform's own
// sockets.
#include "metrics/metricsserver.h"
#include "metrics/metricsstore.h"
#include "support/httpexchange.h"
#include "support/netns.h"

#include <QtTest>

// Sends raw request bytes to a live server and checks the status and, for the metrics page, a line
// of the body. Each data row gets its own store and server, so counts do not carry over between
// rows. The port is read back from the server after listening and must return to 0 after stopping.
class TestMetricsEndpoint : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
};

void TestMetricsEndpoint::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bodyHolds");
    // The total of 2 matches the two results recorded in answers(), so the one passed as -1 counts
    // as a probe too.
    QTest::newRow("the metrics") << QByteArray("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << 200
                                 << QByteArray("zentiro_probes_total{target=\"127.1.2.10\",name=\"网关\"} 2");
    QTest::newRow("another path") << QByteArray("GET /other HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << 404
                                  << QByteArray();
    // The path is valid, so the method alone causes the 405; the zero length marks the request as
    // complete without a body.
    QTest::newRow("another method") << QByteArray("POST /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n")
                                    << 405 << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 nonsense\r\n\r\n") << 400 << QByteArray();
}

void TestMetricsEndpoint::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyHolds);
    // A fixed port, free only in the test's own namespace.
    ZENTIRO_REQUIRE_NETNS();
    // Declared before the server, so it is destroyed after it.
    MetricsStore store;
    store.setName(QStringLiteral("127.1.2.10"), QStringLiteral("网关"));
    MetricsStore::Series *gateway = store.series(QStringLiteral("127.1.2.10"));
    store.recordResult(gateway, 3, 1);
    store.recordResult(gateway, -1, 1);
    MetricsServer server(store);
    QString error;
    QVERIFY2(server.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    QVERIFY(server.port() > 0);

    const Reply reply = exchange(server.port(), request);
    QCOMPARE(reply.status, status);
    // Rows with an empty expectation pass here whatever the body, leaving the status as their real
    // check.
    QVERIFY2(reply.body.contains(bodyHolds), reply.body.left(400).constData());
    server.stop();
    QCOMPARE(server.port(), 0);
}

// No widgets are involved, so a QCoreApplication suffices and no display is needed.
QTEST_GUILESS_MAIN(TestMetricsEndpoint)
#include "tst_metricsendpoint.moc"
