// SPDX-License-Identifier: MIT
// A webhook over plain HTTP to a server in the test's own event loop, on
// Linux and under Wine alike: the Windows build sends webhooks too.
#include "alerts/channels/channelconfig.h"
#include "alerts/channels/channeldelivery.h"
#include "alerts/channels/channelsigning.h"
#include "alerts/channels/channelstore.h"
#include "alerts/channels/channeltester.h"
#include "support/netns.h"
#include "support/recordinghttpserver.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Generous upper bound, never an expectation of speed.
constexpr int waitMs = 60000;
// Signs and checks alike: channel() configures it and testButtonPosts() recomputes the signature
// from it, so both must use the same value.
const QString secret = QStringLiteral("webhook-secret");
} // namespace

// Each test starts a local recording server with the statuses it should answer, points a webhook
// channel at it and checks the requests it received. One goes through ChannelTester directly, the
// other two through ChannelDelivery, which finds the channel in a settings file.
class TestChannelWebhook : public QObject
{
    Q_OBJECT

private slots:
    void testButtonPosts();
    void retriedUntilDelivered();
    void remindsWhileDown();

private:
    ChannelConfig channel(const RecordingHttpServer &server) const;
};

// Call it only after server.listen() has succeeded, since the server's port goes into the URL.
ChannelConfig TestChannelWebhook::channel(const RecordingHttpServer &server) const
{
    ChannelConfig webhook;
    webhook.id = QStringLiteral("hook");
    webhook.name = QStringLiteral("运维平台");
    // The query string is there so that a test can check it reaches the server along with the
    // path.
    webhook.url = QStringLiteral("http://127.0.0.1:%1/hook?team=net").arg(server.port());
    webhook.secret = secret;
    return webhook;
}

void TestChannelWebhook::testButtonPosts()
{
    ZENTIRO_REQUIRE_NETNS();
    RecordingHttpServer server({200});
    QVERIFY(server.listen());
    ChannelTester tester;
    // Set up before send(), so that the signal can't be missed.
    QSignalSpy finished(&tester, &ChannelTester::finished);
    tester.send(channel(server));
    QVERIFY(finished.wait(waitMs));
    QCOMPARE(finished.first(), (QVariantList{true, QStringLiteral("已送达")}));
    // A failed comparison leaves the test here, so first() below never runs on an empty list.
    QCOMPARE(server.requests().size(), 1);
    const RecordingHttpServer::Request &request = server.requests().first();
    QCOMPARE(request.target, QByteArray("/hook?team=net"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    QCOMPARE(body[QStringLiteral("event")].toString(), QStringLiteral("test"));
    QCOMPARE(body[QStringLiteral("targets")].toArray().first()[QStringLiteral("name")].toString(),
             QStringLiteral("示例设备"));
    QCOMPARE(request.headers.value("idempotency-key"), body[QStringLiteral("id")].toString().toLatin1());
    // Computed over the body bytes as received, not over re-serialized JSON, whose bytes could
    // differ.
    QCOMPARE(request.headers.value("x-zentiro-signature"),
             "sha256=" + ChannelSigning::webhookSignature(request.body, secret).toLatin1());
}

void TestChannelWebhook::retriedUntilDelivered()
{
    ZENTIRO_REQUIRE_NETNS();
    // The first request is answered with 500 and the second with 200, so exactly one retry is
    // needed.
    RecordingHttpServer server({500, 200});
    QVERIFY(server.listen());
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("zentiro.ini"));
    QString error;
    // Saved before the delivery is created, because that is given only the path of the settings.
    QVERIFY2(ChannelStore::save(settings, {channel(server)}, &error), qPrintable(error));
    ChannelDelivery delivery(settings, [](const QString &) { return QStringLiteral("打印机"); },
                             [] { return QDateTime::currentMSecsSinceEpoch(); });
    delivery.setRetry(10, waitMs);
    QStringList outcomes;
    // Connected before track(), so that the outcome of the failed first attempt is counted too.
    connect(&delivery, &ChannelDelivery::outcome, this, [&outcomes](const QString &text) { outcomes.append(text); });
    StateEvent event;
    event.timeMs = QDateTime::currentMSecsSinceEpoch();
    event.address = QStringLiteral("192.0.2.7");
    event.from = State::Up;
    event.to = State::Down;
    delivery.track(event.address, -1, {event}, event.timeMs);
    // Two outcomes for two answers: the 500, then the 200. Waiting this way runs the event loop,
    // which the server needs to answer at all.
    QVERIFY(QTest::qWaitFor([&] { return delivery.pendingCount() == 0 && outcomes.size() == 2; }, waitMs));
    QCOMPARE(outcomes.last(), QStringLiteral("渠道“运维平台”已送达：目标中断：打印机 (192.0.2.7)"));
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(server.requests().at(1).status, 200);
    // The retry repeats the same bytes, so the id inside the body is unchanged as well.
    QCOMPARE(server.requests().at(1).body, server.requests().at(0).body);
}

// Every reminderMinutes while the target stays down, after its alert.
void TestChannelWebhook::remindsWhileDown()
{
    ZENTIRO_REQUIRE_NETNS();
    RecordingHttpServer server({200});
    QVERIFY(server.listen());
    QTemporaryDir folder;
    const QString settings = folder.filePath(QStringLiteral("zentiro.ini"));
    ChannelConfig webhook = channel(server);
    webhook.reminderMinutes = 2;
    QString error;
    QVERIFY2(ChannelStore::save(settings, {webhook}, &error), qPrintable(error));
    ChannelDelivery delivery(settings, [](const QString &) { return QStringLiteral("打印机"); },
                             [] { return QDateTime::currentMSecsSinceEpoch(); });
    // With real minutes, two reminders at 2 minutes each would take 240 seconds, beyond the 60
    // seconds of waitMs.
    delivery.setReminderMinute(10);
    StateEvent event;
    event.timeMs = QDateTime::currentMSecsSinceEpoch();
    event.address = QStringLiteral("192.0.2.7");
    event.from = State::Up;
    event.to = State::Down;
    delivery.track(event.address, -1, {event}, event.timeMs);
    // At least three, not exactly three: reminders go on while the target is down, so a fourth may
    // arrive before the check. Only the first three are compared.
    QVERIFY(QTest::qWaitFor([&] { return server.requests().size() >= 3; }, waitMs));
    const QStringList expected{QStringLiteral("alert|目标中断：打印机 (192.0.2.7)"),
                               QStringLiteral("reminder|目标仍然中断：打印机 (192.0.2.7)"),
                               QStringLiteral("reminder|目标仍然中断：打印机 (192.0.2.7)")};
    QStringList got;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject body = QJsonDocument::fromJson(server.requests().at(i).body).object();
        got.append(body[QStringLiteral("event")].toString() + QLatin1Char('|') + body[QStringLiteral("summary")].toString());
    }
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestChannelWebhook)
#include "tst_channelwebhook.moc"
