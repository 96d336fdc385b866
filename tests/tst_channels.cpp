// SPDX-License-Identifier: MIT
// The alert channels end to end on 127.0.0.1 inside the test's namespace:
// an HTTPS server with a certificate of the test's own CA records the
// webhooks and robots, aiosmtpd the mail, a script the command's input.
#include "alerts/channels/channelconfig.h"
#include "alerts/channels/channeldelivery.h"
#include "alerts/channels/channelstore.h"
#include "alerts/channels/channeltester.h"
#include "alerts/channels/outbox.h"
#include "core/monitoringcore.h"
#include "support/echoresponder.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/scriptserver.h"
#include "support/stallmeter.h"
#include "support/testcertificates.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QProcess>

#include <cstring>
#include <memory>

// QtTest keeps the data columns as QVariant, so the kind must be known to Qt's type system before
// robotsSign_data() can use it in addColumn().
Q_DECLARE_METATYPE(ChannelConfig::Kind)

namespace {
// The secret and the password are distinctive strings, because cleanup() searches the captured
// debug lines for exactly these. A test that uses another value loses that check.
const QString secret = QStringLiteral("s3cr3t-Sign-Key+/=");
const QString password = QStringLiteral("pa55-Word-xyz");
constexpr int waitMs = ScriptServer::waitMs;
// The longest time the event loop may stand still while a send hangs, as measured by
// hungServerDelaysNothing().
constexpr int longestStallMs = 50;
// The round-trip time fed in as a result. It comes back as lastRttMs in the posted JSON.
constexpr int answeredMs = 5;

// Host numbers run from 1, so a count of 254 fills the /24 with its usable addresses. Nothing is
// sent to them: goDown() feeds the results in directly.
QStringList subnet(int count)
{
    QStringList addresses;
    for (int host = 1; host <= count; ++host)
        addresses.append(QStringLiteral("192.0.2.%1").arg(host));
    return addresses;
}

// Each address answers once (its first state, never alerted), then misses
// three replies in a row: down.
void goDown(MonitoringCore &core, const QStringList &addresses)
{
    // The targets must be set before results for them come in.
    core.setTargets(addresses);
    core.probingStarted();
    for (const QString &address : addresses)
        core.result(address, answeredMs);
    // The rounds go over all addresses before the next loss, so the targets fail together as in
    // real probing. One answer and three losses make 75 percent loss, which the posted JSON is
    // checked for.
    for (int lost = 0; lost < 3; ++lost) {
        for (const QString &address : addresses)
            core.result(address, -1);
    }
}

// The same changes straight to a delivery.
void goDown(ChannelDelivery &delivery, const QStringList &addresses, qint64 nowMs)
{
    QVector<StateEvent> events;
    for (const QString &address : addresses) {
        StateEvent event;
        event.timeMs = nowMs;
        event.address = address;
        event.from = State::Up;
        event.to = State::Down;
        // Each address gets its own call with a single event, all at the same nowMs, so that the
        // delivery can gather them into one message.
        delivery.track(address, -1, {event}, nowMs);
    }
}

// The core's event list holds state changes and notes together. Delivery outcomes arrive as notes,
// so this filter is how the tests learn what became of a message.
QStringList notes(const MonitoringCore &core)
{
    QStringList texts;
    for (int i = 0; i < core.events().size(); ++i) {
        if (core.events().at(i).isNote())
            texts.append(core.events().at(i).note);
    }
    return texts;
}

// Waiting runs the event loop, without which neither timers nor network replies of the core would
// be handled. A part of the note's text is enough, and false comes back after waitMs.
bool waitForNote(const MonitoringCore &core, const QString &part)
{
    return QTest::qWaitFor([&] { return notes(core).filter(part).size() > 0; }, waitMs);
}

// The server records the body as text, so it has to be parsed here. Text that is not a JSON object
// gives an empty object, and the comparisons that follow then fail.
QJsonObject bodyOf(const QJsonObject &record)
{
    return QJsonDocument::fromJson(record.value(QStringLiteral("body")).toString().toUtf8()).object();
}

// The lookup is case-sensitive, and the callers pass the header names in lower case, as the
// server's records have them.
QString header(const QJsonObject &record, const char *name)
{
    return record.value(QStringLiteral("headers")).toObject().value(QLatin1String(name)).toString();
}

// The signature the server worked out for this request, by kind of channel. A kind that is missing
// reads as an empty string.
QString expected(const QJsonObject &record, const char *kind)
{
    return record.value(QStringLiteral("expected")).toObject().value(QLatin1String(kind)).toString();
}
} // namespace

// Most tests follow one path: start a script server, save channels that point to it, raise a
// change through a MonitoringCore, a ChannelDelivery or a ChannelTester, wait for the outcome, and
// compare what the server recorded. The certificates are made once for all tests, while settings,
// outbox, logs and scripts live in a folder that init() makes anew for each.
class TestChannels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void settingsKeepSecretsOwnerOnly();
    void wholeSubnetDownIsOnePost();
    void robotsSign_data();
    void robotsSign();
    void retriedUntilDeliveredOnce();
    void pendingAtShutdownIsSentOnceAfterRestart();
    void hungServerDelaysNothing();
    void mailGoesThroughStartTls();
    void commandGetsEventAndJson();
    void commandPastItsTimeLimitIsEnded();
    void headlessAlertsThroughWebhook();
    void headlessRefusesUnreadableSettings();

private:
    ChannelConfig webhook(const QString &id, const ScriptServer &server) const;
    std::unique_ptr<ScriptServer> startHttps(const QString &name, const QStringList &arguments);
    void save(const QVector<ChannelConfig> &channels);
    // Worked out on each call, because init() replaces the folder.
    QString settingsPath() const { return folder->filePath(QStringLiteral("zentiro.ini")); }

    // Kept apart from the per-test folder, as the certificates in it must outlast the single test.
    QTemporaryDir certificateFolder;
    TestCertificates certificates;
    // A pointer, so that each test can start with an empty folder; replacing it removes the old
    // one with its contents.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MessageCapture> debugLines;
};

// QtTest runs this once before everything else, and a failure here keeps the tests from running at
// all.
void TestChannels::initTestCase()
{
    QVERIFY(certificateFolder.isValid());
    QString error;
    QVERIFY2(certificates.make(certificateFolder.path(), &error), qPrintable(error));
}

void TestChannels::init()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    // The capture starts before the test's first step, so the check in cleanup() covers the whole
    // test.
    debugLines = std::make_unique<MessageCapture>();
}

// No secret in a debug line, whatever the test did.
void TestChannels::cleanup()
{
    // The lines are joined so that one search per secret covers them all.
    const QString lines = debugLines->lines().join(QLatin1Char('\n'));
    QVERIFY(!lines.contains(secret));
    QVERIFY(!lines.contains(password));
    debugLines.reset();
}

ChannelConfig TestChannels::webhook(const QString &id, const ScriptServer &server) const
{
    ChannelConfig channel;
    channel.id = id;
    // The id is part of the name, and the expected notes spell it out: id ops gives 运维群 ops.
    channel.name = QStringLiteral("运维群 ") + id;
    channel.kind = ChannelConfig::Kind::Webhook;
    channel.url = QStringLiteral("https://127.0.0.1:%1/hook").arg(server.port());
    // The server's certificate comes from the test's own CA, so the channel has to name that CA to
    // accept it.
    channel.caFile = certificates.caFile();
    return channel;
}

// Gives null on failure, with the reason as a warning, and callers check the pointer with QVERIFY.
// QVERIFY cannot stand in here, since it returns without a value. The name also names the log, so
// two servers in one test need different names.
std::unique_ptr<ScriptServer> TestChannels::startHttps(const QString &name, const QStringList &arguments)
{
    auto server = std::make_unique<ScriptServer>(folder->filePath(name + QStringLiteral(".log")));
    QString error;
    const QStringList tls{QStringLiteral("--cert"), certificates.certificate(), QStringLiteral("--key"),
                          certificates.key()};
    if (!server->start(QStringLiteral("channelserver.py"), tls + arguments, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return server;
}

// A failed check ends this helper and marks the test as failed, but the calling test goes on with
// its next line.
void TestChannels::save(const QVector<ChannelConfig> &channels)
{
    QString error;
    QVERIFY2(ChannelStore::save(settingsPath(), channels, &error), qPrintable(error));
}

// Saved and read back alike; the file keeps its other lines, and is the
// owner's alone once a secret is in it.
void TestChannels::settingsKeepSecretsOwnerOnly()
{
    // A comment and a foreign section, to be found unchanged at the head of the file after three
    // saves.
    const QByteArray own = "; kept as it is\n[alerts]\nnotify=true\n";
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(own);
    file.close();
    // Opened up to group and others first, so that the later check proves that saving narrows the
    // permissions.
    QVERIFY(QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ChannelConfig plain;
    plain.id = QStringLiteral("plain");
    plain.name = QStringLiteral("无密钥");
    plain.url = QStringLiteral("https://127.0.0.1:1/hook");
    // The comma and space inside the value check that a list entry is not split when it is read
    // back.
    plain.headers = QStringList{QStringLiteral("X-Team: net, ops")};
    ChannelConfig mail;
    mail.id = QStringLiteral("mail");
    mail.kind = ChannelConfig::Kind::Email;
    mail.smtpHost = QStringLiteral("127.0.0.1");
    mail.security = ChannelConfig::Security::ImplicitTls;
    mail.password = password;
    mail.from = QStringLiteral("zentiro@example.org");
    mail.recipients = QStringList{QStringLiteral("a@example.org"), QStringLiteral("b@example.org")};
    mail.changes = ChannelConfig::Down | ChannelConfig::Degraded;
    save({plain});
    // No secret is stored yet, so the file stays readable by others.
    QVERIFY(QFile::permissions(settingsPath()) & QFileDevice::ReadOther);
    save({plain, mail});
    // Every group and other bit is in the mask, and not one may be left once the mail channel's
    // password is written.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(settingsPath()) & others, QFileDevice::Permissions());
    // In the order of their ids.
    QCOMPARE(ChannelStore::load(settingsPath()), (QVector<ChannelConfig>{mail, plain}));
    // Saving replaces the whole set of channels: plain is not in it any more, so its section has
    // to go from the file.
    save({mail});
    QCOMPARE(ChannelStore::load(settingsPath()), QVector<ChannelConfig>{mail});
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.startsWith(own), text.constData());
    QVERIFY(!text.contains("channel.plain"));
}

void TestChannels::wholeSubnetDownIsOnePost()
{
    ZENTIRO_REQUIRE_NETNS();
    auto server = startHttps(QStringLiteral("hook"), {QStringLiteral("--secret"), secret});
    QVERIFY(server);
    ChannelConfig channel = webhook(QStringLiteral("ops"), *server);
    channel.secret = secret;
    channel.headers = QStringList{QStringLiteral("X-Team: net-ops")};
    save({channel});
    MonitoringCore core;
    core.setChannelSettings(settingsPath());
    // With all 254 usable addresses down, a message per target would show up as more than one
    // record.
    const QStringList addresses = subnet(254);
    goDown(core, addresses);
    QVERIFY(waitForNote(core, QStringLiteral("已送达")));
    const QVector<QJsonObject> records = server->records();
    QCOMPARE(records.size(), 1);
    const QJsonObject body = bodyOf(records.first());
    QCOMPARE(body.value(QStringLiteral("event")).toString(), QStringLiteral("alert"));
    QCOMPARE(body.value(QStringLiteral("summary")).toString(),
             QStringLiteral("254 个目标中断：192.0.2.1、192.0.2.2、192.0.2.3等"));
    QStringList listed;
    for (const QJsonValue &target : body.value(QStringLiteral("targets")).toArray()) {
        QCOMPARE(target[QStringLiteral("change")].toString(), QStringLiteral("down"));
        QCOMPARE(target[QStringLiteral("state")].toString(), QStringLiteral("down"));
        QCOMPARE(target[QStringLiteral("lossPercent")].toInt(), 75);
        QCOMPARE(target[QStringLiteral("lastRttMs")].toInt(), answeredMs);
        listed.append(target[QStringLiteral("address")].toString());
    }
    // The targets are listed in full and in the order they went down, although the summary names
    // just three.
    QCOMPARE(listed, addresses);
    // The same id in header and body lets a receiver recognise a message without parsing it.
    QCOMPARE(header(records.first(), "idempotency-key"), body.value(QStringLiteral("id")).toString());
    // The server computes its value from the request it received and its own copy of the secret,
    // so both sides must sign the same bytes.
    QCOMPARE(header(records.first(), "x-zentiro-signature"),
             QStringLiteral("sha256=") + expected(records.first(), "webhook"));
    QCOMPARE(header(records.first(), "x-team"), QStringLiteral("net-ops"));
    // The whole list is compared, so any further note, such as one about a retry, would fail the
    // test.
    QCOMPARE(notes(core), QStringList{QStringLiteral("渠道“运维群 ops”已送达：") + body[QStringLiteral("summary")].toString()});
}

// 发送测试 through each robot; the signatures equal those the server works
// out on its own from the secret.
void TestChannels::robotsSign_data()
{
    QTest::addColumn<ChannelConfig::Kind>("kind");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QString>("outcome");
    // Serves the WeCom row too, as both robots answer with errcode and errmsg.
    const QString dingTalkOk = QStringLiteral(R"({"errcode":0,"errmsg":"ok"})");
    QTest::newRow("dingtalk") << ChannelConfig::Kind::DingTalk << dingTalkOk << true << QStringLiteral("已送达");
    // The refusal stands in the body of the answer. An errcode other than 0 must count as a
    // failure, with its number and text passed on in the outcome.
    QTest::newRow("dingtalk refuses") << ChannelConfig::Kind::DingTalk
                                      << QStringLiteral(R"({"errcode":310000,"errmsg":"sign not match"})") << false
                                      << QStringLiteral("机器人回答错误 310000：sign not match");
    QTest::newRow("wecom") << ChannelConfig::Kind::WeCom << dingTalkOk << true << QStringLiteral("已送达");
    // Feishu answers with code and msg instead, so success has to be read from other fields.
    QTest::newRow("feishu") << ChannelConfig::Kind::Feishu << QStringLiteral(R"({"code":0,"msg":"success"})") << true
                            << QStringLiteral("已送达");
}

void TestChannels::robotsSign()
{
    ZENTIRO_REQUIRE_NETNS();
    QFETCH(ChannelConfig::Kind, kind);
    QFETCH(QString, reply);
    auto server = startHttps(QStringLiteral("robot"), {QStringLiteral("--secret"), secret, QStringLiteral("--reply"), reply});
    QVERIFY(server);
    ChannelConfig channel = webhook(QStringLiteral("robot"), *server);
    channel.kind = kind;
    // The password doubles as the access token here, so cleanup() also notices a debug line that
    // shows the address with its token.
    channel.url += QStringLiteral("?access_token=tok-%1").arg(password);
    // The WeCom channel goes without a secret, and the last branch below checks that nothing is
    // added to its query.
    channel.secret = kind == ChannelConfig::Kind::WeCom ? QString() : secret;
    ChannelTester tester;
    // The spy is in place before the send, so the result cannot be missed.
    QSignalSpy finished(&tester, &ChannelTester::finished);
    // Taken before sending, to compare with the timestamps that the DingTalk and Feishu messages
    // carry.
    const qint64 sentMs = QDateTime::currentMSecsSinceEpoch();
    tester.send(channel);
    QVERIFY(finished.wait(waitMs));
    QTEST(finished.first().at(0).toBool(), "delivered");
    QTEST(finished.first().at(1).toString(), "outcome");
    const QVector<QJsonObject> records = server->records();
    QCOMPARE(records.size(), 1);
    const QJsonObject record = records.first();
    const QJsonObject body = bodyOf(record);
    const QString query = record[QStringLiteral("query")].toString();
    QVERIFY(query.startsWith(QStringLiteral("access_token=tok-") + password));
    if (kind == ChannelConfig::Kind::DingTalk) {
        // DingTalk is signed in the query, which must hold the token, the timestamp and the
        // signature in this order.
        const QStringList pairs = query.split(QLatin1Char('&'));
        QCOMPARE(pairs.size(), 3);
        // Cuts off the ten characters of the key and leaves the number, which is in milliseconds.
        const qint64 stamp = pairs.at(1).mid(int(strlen("timestamp="))).toLongLong();
        QVERIFY(qAbs(stamp - sentMs) < waitMs);
        QCOMPARE(pairs.at(2), QStringLiteral("sign=") + expected(record, "dingtalk"));
        QCOMPARE(body[QStringLiteral("msgtype")].toString(), QStringLiteral("markdown"));
        QVERIFY(body[QStringLiteral("markdown")][QStringLiteral("text")].toString().contains(QStringLiteral("示例设备")));
    } else if (kind == ChannelConfig::Kind::Feishu) {
        // Feishu carries its signature and timestamp in the body, and the timestamp is in seconds,
        // hence the division by 1000 below.
        QCOMPARE(body[QStringLiteral("sign")].toString(), expected(record, "feishu"));
        QVERIFY(qAbs(body[QStringLiteral("timestamp")].toString().toLongLong() - sentMs / 1000) < waitMs / 1000);
        QVERIFY(body[QStringLiteral("content")][QStringLiteral("text")].toString().startsWith(QStringLiteral("【Zentiro】测试消息")));
    } else {
        // An exact comparison: the token alone, with neither timestamp nor signature.
        QCOMPARE(query, QStringLiteral("access_token=tok-") + password);
        QVERIFY(body[QStringLiteral("markdown")][QStringLiteral("content")].toString().startsWith(QStringLiteral("### 【Zentiro】测试消息")));
    }
}

// 500, then 200: delivered on the second try, and only then.
void TestChannels::retriedUntilDeliveredOnce()
{
    ZENTIRO_REQUIRE_NETNS();
    auto server = startHttps(QStringLiteral("retry"), {QStringLiteral("--statuses"), QStringLiteral("500,200")});
    QVERIFY(server);
    save({webhook(QStringLiteral("ops"), *server)});
    // The delivery takes the settings file, a function that names an address, and a clock. An
    // empty name leaves the bare address in the texts.
    auto delivery = std::make_unique<ChannelDelivery>(
        settingsPath(), [](const QString &) { return QString(); }, [] { return QDateTime::currentMSecsSinceEpoch(); });
    // The small first value brings the second try well within the wait below; the restart test
    // uses the same call to hold a second try back.
    delivery->setRetry(10, waitMs);
    QStringList outcomes;
    connect(delivery.get(), &ChannelDelivery::outcome, this,
            [&outcomes](const QString &text) { outcomes.append(text); });
    goDown(*delivery, subnet(2), QDateTime::currentMSecsSinceEpoch());
    // The failed first try gives an outcome as well, so the wait is for the one that says
    // delivered.
    QVERIFY(QTest::qWaitFor([&] { return outcomes.filter(QStringLiteral("已送达")).size() == 1; }, waitMs));
    QCOMPARE(delivery->pendingCount(), 0);
    // Its outbox written to the end, and gone.
    delivery.reset();
    QVERIFY(!QFile::exists(Outbox::pathBeside(settingsPath())));
    const QVector<QJsonObject> records = server->records();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0)[QStringLiteral("status")].toInt(), 500);
    QCOMPARE(records.at(1)[QStringLiteral("status")].toInt(), 200);
    // Both tries carry the same key, by which a receiver can tell a repeat from a new message.
    QCOMPARE(header(records.at(1), "idempotency-key"), header(records.at(0), "idempotency-key"));
    QCOMPARE(outcomes.size(), 2);
    // The text between this start and the end checked below holds the waiting time, which is left
    // out of the comparison.
    QVERIFY2(outcomes.first().startsWith(QStringLiteral("渠道“运维群 ops”发送失败（第 1 次），")), qPrintable(outcomes.first()));
    QVERIFY(outcomes.first().endsWith(QStringLiteral("后重试：服务器回答 HTTP 500")));
}

// Refused before the program ended; sent by the next one, once.
void TestChannels::pendingAtShutdownIsSentOnceAfterRestart()
{
    ZENTIRO_REQUIRE_NETNS();
    auto server = startHttps(QStringLiteral("restart"), {QStringLiteral("--statuses"), QStringLiteral("503,200")});
    QVERIFY(server);
    save({webhook(QStringLiteral("ops"), *server)});
    const auto clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    const auto noName = [](const QString &) { return QString(); };
    {
        // The inner block ends this delivery before the next one is made, as a restart of the
        // program would.
        ChannelDelivery first(settingsPath(), noName, clock);
        // Not again in this run.
        first.setRetry(ChannelDelivery::retryForMs, ChannelDelivery::retryForMs);
        QSignalSpy outcome(&first, &ChannelDelivery::outcome);
        goDown(first, subnet(1), clock());
        QVERIFY(outcome.wait(waitMs));
        // The one outcome was the refusal, so the message is still owed.
        QCOMPARE(first.pendingCount(), 1);
    }
    QVERIFY(QFile::exists(Outbox::pathBeside(settingsPath())));
    // Ending the first delivery must not have caused another request.
    QCOMPARE(server->records().size(), 1);
    {
        ChannelDelivery second(settingsPath(), noName, clock);
        // Right after construction the message is pending again: it was read from the outbox, as
        // no change is fed to this delivery.
        QCOMPARE(second.pendingCount(), 1);
        QSignalSpy outcome(&second, &ChannelDelivery::outcome);
        QVERIFY(outcome.wait(waitMs));
        QCOMPARE(outcome.first().first().toString(), QStringLiteral("渠道“运维群 ops”已送达：目标中断：192.0.2.1"));
        QCOMPARE(second.pendingCount(), 0);
    }
    // With its last message delivered and the delivery ended, the outbox file is gone too.
    QVERIFY(!QFile::exists(Outbox::pathBeside(settingsPath())));
    // A third start must find nothing, or the message would go out again.
    ChannelDelivery third(settingsPath(), noName, clock);
    QCOMPARE(third.pendingCount(), 0);
    const QVector<QJsonObject> records = server->records();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1)[QStringLiteral("status")].toInt(), 200);
    QCOMPARE(header(records.at(1), "idempotency-key"), header(records.at(0), "idempotency-key"));
}

// One channel's server takes the request and never answers: the other
// channel gets its message meanwhile, results go on being taken, and the
// event loop never stands still for long.
void TestChannels::hungServerDelaysNothing()
{
    ZENTIRO_REQUIRE_NETNS();
    auto hung = startHttps(QStringLiteral("hung"), {QStringLiteral("--hang")});
    auto answering = startHttps(QStringLiteral("answering"), {});
    QVERIFY(hung && answering);
    // Both channels get the same changes. The ids put the hung one first, so a delivery working
    // through its channels one at a time would hold up the second.
    save({webhook(QStringLiteral("a-hung"), *hung), webhook(QStringLiteral("b-answering"), *answering)});
    auto core = std::make_unique<MonitoringCore>();
    core->setChannelSettings(settingsPath());
    const QStringList addresses = subnet(2);
    goDown(*core, addresses);
    // The stall is measured only after the request has reached the hung server, so that the meter
    // runs while that send is open.
    QVERIFY(hung->waitForRecords(1));
    // From here on the send hangs.
    StallMeter meter;
    meter.start();
    QVERIFY(waitForNote(*core, QStringLiteral("渠道“运维群 b-answering”已送达")));
    // Results taken while the send hangs: the targets come back.
    for (const QString &address : addresses)
        core->result(address, answeredMs);
    // One answer is enough to bring a target back up. The count is right at once, without a turn
    // of the event loop.
    QCOMPARE(core->monitor().count(State::Up), 2);
    // The second delivery to the answering channel is the recovery message; the first told of the
    // targets going down.
    QVERIFY(QTest::qWaitFor(
        [&] { return notes(*core).filter(QStringLiteral("渠道“运维群 b-answering”已送达")).size() == 2; }, waitMs));
    QVERIFY2(meter.longestMs() < longestStallMs, qPrintable(QString::number(meter.longestMs())));
    // The hung channel has neither delivered nor failed yet, so there must be no note about it.
    QCOMPARE(notes(*core).filter(QStringLiteral("a-hung")), QStringList());
    // Ending cuts the hung send short; its message waits in the outbox.
    core.reset();
    // Reads the file that the ended core left behind, as a new run would.
    Outbox outbox(Outbox::pathBeside(settingsPath()));
    QString error;
    QVERIFY(outbox.load(&error));
    // Both messages for the hung channel are left: the down message whose send was cut short, and
    // the recovery that came after it. The answering channel's two were delivered and are gone.
    QCOMPARE(outbox.entries.size(), 2);
    QCOMPARE(outbox.entries.at(0).channelId, QStringLiteral("a-hung"));
}

void TestChannels::mailGoesThroughStartTls()
{
    ZENTIRO_REQUIRE_NETNS();
    ScriptServer server(folder->filePath(QStringLiteral("smtp.log")));
    QString error;
    QVERIFY2(server.start(QStringLiteral("smtpserver.py"),
                          {QStringLiteral("--cert"), certificates.certificate(), QStringLiteral("--key"),
                           certificates.key(), QStringLiteral("--user"), QStringLiteral("zentiro"),
                           QStringLiteral("--password"), password},
                          &error),
             qPrintable(error));
    // The channel sets no security and takes the default; the tls and login fields checked below
    // show that the session was encrypted and logged in.
    ChannelConfig channel;
    channel.id = QStringLiteral("mail");
    channel.kind = ChannelConfig::Kind::Email;
    channel.smtpHost = QStringLiteral("127.0.0.1");
    channel.smtpPort = server.port();
    channel.user = QStringLiteral("zentiro");
    channel.password = password;
    channel.from = QStringLiteral("zentiro@example.org");
    channel.recipients = QStringList{QStringLiteral("ops@example.org"), QStringLiteral("noc@example.org")};
    channel.caFile = certificates.caFile();
    ChannelTester tester;
    QSignalSpy finished(&tester, &ChannelTester::finished);
    tester.send(channel);
    QVERIFY(finished.wait(waitMs));
    QCOMPARE(finished.first(), (QVariantList{true, QStringLiteral("已送达")}));
    const QVector<QJsonObject> records = server.records();
    // Two recipients share one mail, so there is a single record with both addresses.
    QCOMPARE(records.size(), 1);
    const QJsonObject mail = records.first();
    QCOMPARE(mail[QStringLiteral("from")].toString(), channel.from);
    QCOMPARE(mail[QStringLiteral("to")].toArray(), QJsonArray::fromStringList(channel.recipients));
    QCOMPARE(mail[QStringLiteral("login")].toString(), QStringLiteral("zentiro"));
    QVERIFY(mail[QStringLiteral("tls")].toBool());
    QCOMPARE(mail[QStringLiteral("subject")].toString(), QStringLiteral("【Zentiro】测试消息：目标中断：示例设备 (192.0.2.1)"));
    const QString body = mail[QStringLiteral("body")].toString();
    QVERIFY2(body.startsWith(QStringLiteral("【Zentiro】测试消息：目标中断：示例设备 (192.0.2.1)\n这是 Zentiro 发送的测试消息")),
             qPrintable(body));
    // The time follows 自 and differs with each run, so the comparison stops before it.
    QVERIFY(body.contains(QStringLiteral("- 示例设备 (192.0.2.1)：中断，自 ")));
}

// No shell between: the arguments arrive as given, the event in the
// environment and the JSON on standard input.
void TestChannels::commandGetsEventAndJson()
{
    const QString script = folder->filePath(QStringLiteral("record.sh"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The script writes three files beside itself: the arguments one per line, the ZENTIRO_
    // variables named in the pattern, and standard input. Sorting gives the variables a fixed
    // order to compare with.
    file.write("#!/bin/sh\n"
               "dir=$(dirname \"$0\")\n"
               "printf '%s\\n' \"$@\" > \"$dir/arguments\"\n"
               "env | grep -E '^ZENTIRO_(BODY|CHANGES|CHANNEL|EVENT|MESSAGE_ID|SUMMARY|TARGETS|TIME)=' | sort"
               " > \"$dir/environment\"\n"
               "cat > \"$dir/input\"\n");
    file.close();
    // The script is run directly as a program and so needs the execute permission.
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    ChannelConfig channel;
    channel.id = QStringLiteral("run");
    channel.name = QStringLiteral("记录");
    channel.kind = ChannelConfig::Kind::Command;
    channel.program = script;
    // A shell would split the first argument at its space, and in the second expand $HOME and run
    // ls.
    channel.arguments = QStringList{QStringLiteral("two words"), QStringLiteral("$HOME;ls")};
    save({channel});
    MonitoringCore core;
    core.setChannelSettings(settingsPath());
    goDown(core, subnet(2));
    QVERIFY(waitForNote(core, QStringLiteral("已送达")));
    // A file that is missing reads as an empty string, so the comparison fails and shows it.
    auto read = [this](const char *name) {
        QFile written(folder->filePath(QLatin1String(name)));
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    };
    QCOMPARE(read("arguments"), QStringLiteral("two words\n$HOME;ls\n"));
    const QJsonObject input = QJsonDocument::fromJson(read("input").toUtf8()).object();
    QCOMPARE(input[QStringLiteral("targets")].toArray().size(), 2);
    const QString summary = QStringLiteral("2 个目标中断：192.0.2.1、192.0.2.2");
    QCOMPARE(input[QStringLiteral("summary")].toString(), summary);
    const QStringList environment = read("environment").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // In sorted order, like the script's output. The body is empty because one kind of change fits
    // in the summary. The id and the time are taken from the JSON, so environment and standard
    // input must agree on them.
    const QStringList expectedStart{
        QStringLiteral("ZENTIRO_BODY="),
        QStringLiteral("ZENTIRO_CHANGES=down"),
        QStringLiteral("ZENTIRO_CHANNEL=记录"),
        QStringLiteral("ZENTIRO_EVENT=alert"),
        QStringLiteral("ZENTIRO_MESSAGE_ID=") + input[QStringLiteral("id")].toString(),
        QStringLiteral("ZENTIRO_SUMMARY=") + summary,
        QStringLiteral("ZENTIRO_TARGETS=192.0.2.1 192.0.2.2"),
        QStringLiteral("ZENTIRO_TIME=") + input[QStringLiteral("time")].toString(),
    };
    QCOMPARE(environment, expectedStart);
}

void TestChannels::commandPastItsTimeLimitIsEnded()
{
    const QString script = folder->filePath(QStringLiteral("slow.sh"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // exec replaces the shell by sleep under the same process id, so the number written to the
    // file is that of the process which has to be ended. The line on standard error is expected
    // again in the note.
    file.write("#!/bin/sh\necho \"started $$\" > \"$(dirname \"$0\")/pid\"\necho 'waiting for ever' >&2\nexec sleep 600\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    ChannelConfig channel;
    channel.id = QStringLiteral("slow");
    channel.name = QStringLiteral("慢命令");
    channel.kind = ChannelConfig::Kind::Command;
    channel.program = script;
    // One second against a sleep of 600: the command cannot finish by itself within the test.
    channel.timeLimitSeconds = 1;
    save({channel});
    MonitoringCore core;
    core.setChannelSettings(settingsPath());
    goDown(core, subnet(1));
    QVERIFY(waitForNote(core, QStringLiteral("慢命令")));
    const QString note = notes(core).filter(QStringLiteral("慢命令")).first();
    QVERIFY2(note.startsWith(QStringLiteral("渠道“慢命令”发送失败（第 1 次），")), qPrintable(note));
    // The reason names the limit and adds what the program wrote to standard error.
    QVERIFY2(note.endsWith(QStringLiteral("后重试：程序超过 1 秒的时限，已被结束：waiting for ever")), qPrintable(note));
    // Ended: its process is gone.
    QFile pid(folder->filePath(QStringLiteral("pid")));
    QVERIFY(pid.open(QIODevice::ReadOnly));
    // The file reads like "started 1234" with a line end; cutting eight characters and trimming
    // leaves 1234.
    const QByteArray process = pid.readAll().mid(int(strlen("started "))).trimmed();
    // On Linux a process that has ended keeps its entry in /proc until its parent has collected
    // it, so this checks for that as well.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/") + QString::fromLatin1(process)));
}

// zentiro --headless --settings FILE: a target that stops answering is
// posted to the file's webhook.
void TestChannels::headlessAlertsThroughWebhook()
{
    ZENTIRO_REQUIRE_NETNS();
    auto server = startHttps(QStringLiteral("headless"), {});
    QVERIFY(server);
    // The program gets this file by its option, so it is saved under its own name and not through
    // save(), which writes to settingsPath().
    const QString settings = folder->filePath(QStringLiteral("service.ini"));
    QString error;
    QVERIFY2(ChannelStore::save(settings, {webhook(QStringLiteral("ops"), *server)}, &error), qPrintable(error));
    const QString target = QStringLiteral("127.1.9.1");
    const QString list = folder->filePath(QStringLiteral("targets.txt"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Address, space, name: the name has to turn up in the summary and in the JSON.
    file.write(target.toLatin1() + " 交换机\n");
    file.close();
    // The responder runs before the program starts, so the first probe can be answered.
    EchoResponder responder;
    QVERIFY2(responder.start(), qPrintable(responder.errorString()));
    QProcess program;
    // The program's own output goes to the test's output, where it helps to explain a failure.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(ZENTIRO_PROGRAM),
                  {QStringLiteral("--headless"), QStringLiteral("--settings"), settings, list});
    QVERIFY(program.waitForStarted());
    // Answered once (up), then silent (down).
    QVERIFY(QTest::qWaitFor([&] { return responder.requestCount(target) > 0; }, waitMs));
    EchoResponder::Behaviour silent;
    silent.reply = false;
    // Silence starts only after a first request was seen: a target that was down from the
    // beginning has no change to alert about.
    responder.setBehaviour(target, silent);
    // The result is kept and checked later, so that the program is ended first even when nothing
    // was posted.
    const bool posted = server->waitForRecords(1);
    program.terminate();
    QVERIFY(program.waitForFinished(waitMs));
    QVERIFY(posted);
    const QJsonObject body = bodyOf(server->records().first());
    QCOMPARE(body[QStringLiteral("summary")].toString(), QStringLiteral("目标中断：交换机 (127.1.9.1)"));
    const QJsonObject down = body[QStringLiteral("targets")].toArray().first().toObject();
    QCOMPARE(down[QStringLiteral("name")].toString(), QStringLiteral("交换机"));
    // terminate() sends SIGTERM on Unix, and the program must take it as a request to end in
    // order, with exit code 0.
    QCOMPARE(program.exitCode(), 0);
}

void TestChannels::headlessRefusesUnreadableSettings()
{
    // The list of targets is valid, so the refusal can come from the settings file alone.
    const QString list = folder->filePath(QStringLiteral("targets.txt"));
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("127.1.9.1\n");
    file.close();
    const QString missing = folder->filePath(QStringLiteral("missing.ini"));
    QProcess program;
    // The output is not forwarded here, because the test reads standard error itself.
    program.start(QStringLiteral(ZENTIRO_PROGRAM), {QStringLiteral("--headless"), QStringLiteral("--settings"), missing, list});
    QVERIFY(program.waitForFinished(waitMs));
    QCOMPARE(program.exitCode(), 2);
    // The whole of standard error is compared, so this message must be the one thing written
    // there, path included.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
             QStringLiteral("zentiro: cannot read the settings file %1\n").arg(missing));
}

// Runs on a QCoreApplication, so the tests have an event loop for timers, sockets and processes
// but need no display.
QTEST_GUILESS_MAIN(TestChannels)
#include "tst_channels.moc"
