// SPDX-License-Identifier: MIT
// Targets written as host names, without a window: each is probed at the
// address the system resolver gives for it, follows a change of that
// address, and a name that does not resolve is neither probed nor down.
// Runs in a namespace whose /etc/hosts is a file of the test's own.
#include "core/monitoringcore.h"
#include "support/echoresponder.h"
#include "support/eventlogquery.h"
#include "support/hostsfile.h"
#include "support/netns.h"
#include "support/stallmeter.h"

#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {
const QString first = QStringLiteral("127.1.2.10");
const QString second = QStringLiteral("127.1.2.12");
const QString silent = QStringLiteral("127.1.2.11");
// Short, so that a changed record is seen within a few probes.
constexpr int refreshMs = 200;
constexpr int waitMs = 30000;
// 1,000 names from the hosts file, and a few that the namespace's name
// server never answers: looked up on the thread that owns the core, each of
// those would hold it up for a second. Looked up beside it, the longest
// stall measured was 25 to 65 ms on a busy two-core machine whose idle event
// loop alone stalled 13 to 19 ms, and 255 ms under the sanitizers. The bound
// is an upper one that only a lookup on the core's thread (seconds) crosses.
constexpr int manyNames = 1000;
constexpr int unansweredNames = 4;
constexpr int stallBoundMs = 900;
// Where the namespace's resolv.conf sends questions (tests/support/netns-hosts-run.sh).
const QString nameServer = QStringLiteral("127.1.2.53");
constexpr quint16 dnsPort = 53;
} // namespace

using EventLogQuery::noteCount;
using EventLogQuery::wentDown;

class TestHostNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void nameFollowsItsAddress();
    void unresolvedNameIsNotDown();
    void familyFollowsThePrefix();
    void manyNamesDoNotStall();

private:
    QString writeList(const QByteArray &lines);
    void load(MonitoringCore &core, const QByteArray &list);

    std::unique_ptr<EchoResponder> responder;
    std::unique_ptr<QTemporaryDir> folder;
};

void TestHostNames::initTestCase()
{
    ZENTIRO_REQUIRE_NETNS();
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    QVERIFY(HostsFile::mountOver(*folder));
    responder = std::make_unique<EchoResponder>();
    EchoResponder::Behaviour none;
    none.reply = false;
    responder->setBehaviour(silent, none);
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
}

void TestHostNames::cleanupTestCase()
{
    responder.reset();
}

QString TestHostNames::writeList(const QByteArray &lines)
{
    const QString path = folder->filePath(QStringLiteral("targets.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
        return QString();
    return path;
}

void TestHostNames::load(MonitoringCore &core, const QByteArray &list)
{
    core.setHistoriesKept(false);
    core.names().setRefreshInterval(refreshMs);
    QString errors;
    QTextStream stream(&errors);
    QVERIFY(core.load(writeList(list), stream));
    stream.flush();
    QCOMPARE(errors, QString());
    core.startProbing();
}

void TestHostNames::nameFollowsItsAddress()
{
    QVERIFY(HostsFile::write(first.toLatin1() + " nas.lan\n"));
    responder->clearRequests();
    MonitoringCore core;
    load(core, "nas.lan NAS\n");
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(first) > 0, waitMs);
    QCOMPARE(core.names().address(QStringLiteral("nas.lan")), first);
    QVERIFY2(core.metrics().exposition().contains(
                 "zentiro_target_resolved{target=\"nas.lan\",name=\"NAS\",ip=\"127.1.2.10\"} 1"),
             core.metrics().exposition().constData());

    QVERIFY(HostsFile::write(second.toLatin1() + " nas.lan\n"));
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(second) > 0, waitMs);
    const int firstRequests = responder->requestCount(first);
    // Several probes and many lookups later: one event, and no more probes
    // of the old address but the one perhaps under way.
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(second) >= 3, waitMs);
    QVERIFY(responder->requestCount(first) <= firstRequests + 1);
    const QString change = QStringLiteral("nas.lan 的地址由 127.1.2.10 变为 127.1.2.12");
    QCOMPARE(noteCount(core.events(), change), 1);
    const QByteArray metrics = core.metrics().exposition();
    QVERIFY2(metrics.contains("zentiro_probes_total{target=\"nas.lan\",name=\"NAS\",ip=\"127.1.2.12\"} "),
             metrics.constData());
    core.stopProbing();
}

// The silent target goes down meanwhile: the name that stopped resolving
// would have too, were it probed.
void TestHostNames::unresolvedNameIsNotDown()
{
    QVERIFY(HostsFile::write(first.toLatin1() + " nas.lan\n"));
    responder->clearRequests();
    MonitoringCore core;
    load(core, "nas.lan\ngone.lan\n" + silent.toLatin1() + '\n');
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(first) > 0, waitMs);
    QVERIFY(HostsFile::write(QByteArray()));
    QTRY_VERIFY_WITH_TIMEOUT(!core.names().isResolved(QStringLiteral("nas.lan")), waitMs);
    const int requests = responder->requestCount(first);
    QTRY_VERIFY_WITH_TIMEOUT(wentDown(core.events(), silent), waitMs);
    QVERIFY(responder->requestCount(first) <= requests + 1);
    for (const QString &name : {QStringLiteral("nas.lan"), QStringLiteral("gone.lan")}) {
        QVERIFY2(!wentDown(core.events(), name), qPrintable(name));
        QCOMPARE(noteCount(core.events(), name + QStringLiteral(" 无法解析，暂停探测")), 1);
    }
    const QByteArray metrics = core.metrics().exposition();
    QVERIFY2(metrics.contains("zentiro_target_resolved{target=\"gone.lan\",name=\"\",ip=\"\"} 0"), metrics.constData());
    QVERIFY2(metrics.contains("zentiro_target_resolved{target=\"nas.lan\",name=\"\",ip=\"\"} 0"), metrics.constData());
    QVERIFY2(!metrics.contains("zentiro_target_up{target=\"gone.lan\""), metrics.constData());
    QVERIFY2(!metrics.contains("zentiro_target_up{target=\"nas.lan\""), metrics.constData());

    // Back in the file, it is probed again.
    QVERIFY(HostsFile::write(second.toLatin1() + " gone.lan\n"));
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(second) > 0, waitMs);
    core.stopProbing();
}

// A name with both records is probed over IPv4 unless written "v6:"; the
// namespace's kernel answers on ::1.
void TestHostNames::familyFollowsThePrefix()
{
    QVERIFY(HostsFile::write(first.toLatin1() + " dual.lan\n::1 dual.lan\n"));
    responder->clearRequests();
    MonitoringCore core;
    load(core, "dual.lan\nv6:dual.lan\n");
    const auto upAt = [&core](const char *target, const char *address) {
        return core.metrics().exposition().contains(QByteArray("zentiro_target_up{target=\"") + target
                                                    + "\",name=\"\",ip=\"" + address + "\"} 1");
    };
    QTRY_VERIFY2_WITH_TIMEOUT(upAt("v6:dual.lan", "::1") && upAt("dual.lan", "127.1.2.10"),
                              core.metrics().exposition().constData(), waitMs);
    QVERIFY(responder->requestCount(first) > 0);
    core.stopProbing();
}

void TestHostNames::manyNamesDoNotStall()
{
    QByteArray hostLines;
    QByteArray list;
    for (int i = 0; i < manyNames; ++i) {
        const QByteArray name = "host-" + QByteArray::number(i) + ".lan";
        hostLines += "127.5." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250 + 1) + ' ' + name + '\n';
        list += name + '\n';
    }
    for (int i = 0; i < unansweredNames; ++i)
        list.prepend("unanswered-" + QByteArray::number(i) + ".lan\n");
    QVERIFY(HostsFile::write(hostLines));
    // Takes the questions and answers none: each lookup waits out its time-out.
    QUdpSocket silentServer;
    QVERIFY(silentServer.bind(QHostAddress(nameServer), dnsPort));
    MonitoringCore core;
    core.setHistoriesKept(false);
    QString errors;
    QTextStream stream(&errors);
    StallMeter meter;
    meter.start();
    QVERIFY(core.load(writeList(list), stream));
    const auto resolved = [&core] {
        for (int i = 0; i < manyNames; ++i) {
            if (!core.names().isResolved(QStringLiteral("host-%1.lan").arg(i)))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(resolved(), waitMs);
    for (int i = 0; i < unansweredNames; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(core.names().isKnown(QStringLiteral("unanswered-%1.lan").arg(i)), waitMs);
    QVERIFY(silentServer.hasPendingDatagrams());
    QCOMPARE(core.names().address(QStringLiteral("host-%1.lan").arg(manyNames - 1)), QStringLiteral("127.5.3.250"));
    QVERIFY2(meter.longestMs() <= stallBoundMs, qPrintable(QString::number(meter.longestMs())));
}

QTEST_GUILESS_MAIN(TestHostNames)
#include "tst_hostnames.moc"
