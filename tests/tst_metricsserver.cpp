// SPDX-License-Identifier: MIT
// The exporter's HTTP endpoint, inside the test's own network namespace: what
// it serves, where it listens, and that hostile clients neither hold it up nor
// make the program grow.
#include <QtTest>

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "metrics/metricsserver.h"
#include "metrics/metricsstore.h"
#include "support/exposition.h"
#include "support/httpexchange.h"
#include "support/netns.h"
#include "support/processresources.h"

namespace {

// Generous upper bounds, never expectations of speed.
constexpr int settleTimeoutMs = 60000;
// Each of these is a client socket in this process, so the crowd costs the test a descriptor
// apiece, and the server another for each connection it holds.
constexpr int crowdSize = 500;
// 65536 kB, which is 64 MiB of growth allowed over a reading taken just before the load. Client
// buffers count too, as both ends share the process.
constexpr long rssMarginKilobytes = 64 * 1024;
// 42 bytes with the blank line that ends the header. The trickling client sends it byte by byte,
// so its length also decides how long that test may run.
const QByteArray goodRequest = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const QByteArray textFormat = "text/plain; version=0.0.4; charset=utf-8";

// Ports with a listening TCP socket in this namespace, from the kernel's table.
QSet<int> listeningPorts()
{
    // A set, so a port listening on both IPv4 and IPv6 counts once.
    QSet<int> ports;
    for (const char *path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table(QString::fromLatin1(path));
        // A table that can't be opened is passed over, so its ports are missing from the result
        // rather than reported as an error.
        if (!table.open(QIODevice::ReadOnly))
            continue;
        // The first line holds the column titles.
        table.readLine();
        // Files under /proc report a size of 0, so the loop goes by what is read: a blank line
        // would still hold its newline, and only the end gives an empty array.
        for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
            // simplified() folds the padding between columns, so the indexes stay put: 0 is the
            // slot, 1 the local address and port, 2 the remote end, 3 the state.
            const QByteArrayList fields = line.simplified().split(' ');
            // State 0A is LISTEN. The port follows the last colon in hexadecimal: 0100007F:24FD
            // gives 24FD, which is 9469. The size check keeps a short line from being indexed past
            // its end.
            if (fields.size() > 3 && fields[3] == "0A")
                ports.insert(fields[1].split(':').last().toInt(nullptr, 16));
        }
    }
    return ports;
}

// promtool's lint of the text; skipped where it is missing unless required.
bool promtoolAccepts(const QByteArray &text, QString *output)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty()) {
        *output = QStringLiteral("promtool is not installed");
        // The same false as for rejected text, so the caller has to look for the tool itself to
        // tell a missing one from a failed lint.
        return false;
    }
    QProcess process;
    process.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
    process.write(text);
    // promtool reads standard input to its end. Without closing the channel it would wait for more
    // and the wait below would run into its timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(exchangeTimeoutMs)) {
        *output = QStringLiteral("promtool did not finish");
        // The process may still be running here; the destructor of QProcess kills it.
        return false;
    }
    *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Fills three targets so that one scrape holds the awkward cases together: a lost probe, a very
// slow reply, a name that needs escaping and one far over the length limit.
void fillStore(MetricsStore &store)
{
    // Latencies are in milliseconds and -1 is a lost probe. These three calls make 3 probes and 2
    // replies, the 2600 ms one slower than the 2 s bucket.
    store.recordResult(QStringLiteral("127.1.2.10"), 3);
    store.recordResult(QStringLiteral("127.1.2.10"), -1);
    store.recordResult(QStringLiteral("127.1.2.10"), 2600);
    store.setUp(QStringLiteral("127.1.2.10"), 1);
    // The name holds quotes, a backslash directly before a newline, and a character that takes
    // three bytes in UTF-8.
    store.setName(QStringLiteral("127.1.2.11"), QStringLiteral("the \"core\" router\\\nsecond line \u8def"));
    store.recordResult(QStringLiteral("127.1.2.11"), -1);
    store.setUp(QStringLiteral("127.1.2.11"), 0);
    // 100 KB of name, a character outside the BMP where the label is cut.
    store.setName(QStringLiteral("127.1.2.12"), QString(MetricsStore::maxLabelCharacters - 1, QChar(0x8def))
                                                     + QString::fromUtf8("\xf0\x9f\x93\xa1").repeated(25000)
                                                     + QStringLiteral("\"\\"));
    store.recordResult(QStringLiteral("127.1.2.12"), 4);
}

// Something else listening on 127.0.0.1:listenPort, or on every address.
enum class Blocker { None, PlainListener, SharingListener, Endpoint, EndpointOnEveryAddress };

// A listener that lets others share its port, as the HTTP library's default
// options make one; -1 if it could not be made.
int sharingListener(int port)
{
    // SOCK_CLOEXEC keeps a child process from inheriting the listener and holding the port after
    // this process has closed it. A failure is caught in the chain of checks below.
    const int listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The kernel expects port and address in network byte order.
    address.sin_port = htons(static_cast<in_port_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The options come before bind, because bind is where the kernel decides whether the port may
    // be shared. The chain stops at the first call that fails.
    if (listening < 0 || ::setsockopt(listening, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0
        || ::setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0
        || ::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listening, 1) != 0) {
        // If socket() itself failed there is nothing to close.
        if (listening >= 0)
            ::close(listening);
        return -1;
    }
    // The caller owns the descriptor and has to close it.
    return listening;
}

} // namespace

// Lets a Blocker travel through a test data column and QFETCH. The macro has to stand at global
// scope, after the type is complete.
Q_DECLARE_METATYPE(Blocker)

class TestMetricsServer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so counts recorded
    // by one row never reach the next.
    void init();
    void promtoolAcceptsLiveScrape();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
    // Renaming one of the two breaks the pair.
    void answersByPathAndMethod_data();
    void answersByPathAndMethod();
    void openMetricsWhenAsked();
    void listenAddress_data();
    void listenAddress();
    void listenFailureSaysWhy_data();
    void listenFailureSaysWhy();
    void refusalReason_data();
    void refusalReason();
    void nothingListensWhileOff();
    void hostileRequests_data();
    void hostileRequests();
    void slowClientDoesNotHoldScrapes();
    void crowdOfConnections();
    void stopEndsConnectionsInProgress();

private:
    // Servers take a reference to it. They are locals of the test functions, so they are gone
    // before init() replaces the store.
    std::unique_ptr<MetricsStore> store;
};

void TestMetricsServer::init()
{
    // Stands first, before the store is made or a test can open a socket, because the tests bind
    // fixed ports and count listeners.
    ZENTIRO_REQUIRE_NETNS();
    store = std::make_unique<MetricsStore>();
}

void TestMetricsServer::promtoolAcceptsLiveScrape()
{
    // A store of its own, so the text under lint holds just what fillStore() recorded.
    MetricsStore filled;
    fillStore(filled);
    MetricsServer server(filled);
    QString error;
    QVERIFY2(server.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    const Reply reply = exchange(server.port(), goodRequest);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"), textFormat);
    // The store is rendered a second time for this. The two are equal because nothing is recorded
    // between the scrape and the comparison.
    QCOMPARE(reply.body, filled.exposition());
    QString output;
    // A missing tool skips the test, unless ZENTIRO_REQUIRE_TOOLS is set to something non-empty;
    // then it fails like rejected text. The search is repeated because false alone doesn't say
    // which it was.
    if (!promtoolAccepts(reply.body, &output)) {
        if (QStandardPaths::findExecutable(QStringLiteral("promtool")).isEmpty()
            && qEnvironmentVariableIsEmpty("ZENTIRO_REQUIRE_TOOLS"))
            QSKIP(qPrintable(output));
        QFAIL(qPrintable(output + QLatin1Char('\n') + QString::fromUtf8(reply.body)));
    }
}

void TestMetricsServer::answersByPathAndMethod_data()
{
    // An empty allow column stands for an answer without that header. metricsBody says whether the
    // body must hold the metrics.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("allow");
    QTest::addColumn<bool>("metricsBody");
    QTest::newRow("GET /metrics") << goodRequest << 200 << QByteArray() << true;
    // HEAD gets the status of GET but no body. This row and the ones after it send no Host header,
    // and the server has to answer them all the same.
    QTest::newRow("HEAD /metrics") << QByteArray("HEAD /metrics HTTP/1.1\r\n\r\n") << 200 << QByteArray()
                                   << false;
    QTest::newRow("HTTP/1.0") << QByteArray("GET /metrics HTTP/1.0\r\n\r\n") << 200 << QByteArray() << true;
    QTest::newRow("GET /") << QByteArray("GET / HTTP/1.1\r\n\r\n") << 404 << QByteArray() << false;
    // The path has to match as a whole; starting with /metrics is not enough.
    QTest::newRow("GET /metrics/x") << QByteArray("GET /metrics/x HTTP/1.1\r\n\r\n") << 404 << QByteArray()
                                    << false;
    // Content-Length: 0 makes each request complete at its blank line, so the server has no body
    // to wait for. The 405 names the methods that would work.
    for (const char *method : {"POST", "PUT", "DELETE", "PATCH", "OPTIONS"}) {
        QTest::newRow(method) << QByteArray(method) + " /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n" << 405
                              << QByteArray("GET, HEAD") << false;
    }
}

void TestMetricsServer::answersByPathAndMethod()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QByteArray, allow);
    QFETCH(bool, metricsBody);
    // Gives the metrics one target, so the body has a probe sample to be recognised by.
    store->recordResult(QStringLiteral("127.1.2.10"), 1);
    MetricsServer server(*store);
    QString error;
    // The address is given by name here, which takes the localhost spelling through a real listen
    // and not just through the parser.
    QVERIFY2(server.listen(QStringLiteral("localhost:%1").arg(TestNetwork::listenPort), &error), qPrintable(error));
    const Reply reply = exchange(server.port(), request);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Allow"), allow);
    QCOMPARE(reply.body.contains("zentiro_probes_total"), metricsBody);
    // HTTP/1.1 keeps a connection open by default and no row asks for a close, so the server has
    // to end it of its own accord.
    QVERIFY(reply.closed);
}

void TestMetricsServer::openMetricsWhenAsked()
{
    MetricsServer server(*store);
    QString error;
    QVERIFY2(server.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    // A type without q counts as q=1, so OpenMetrics outranks the plain text at 0.5 and has to be
    // chosen.
    const Reply reply = exchange(server.port(), "GET /metrics HTTP/1.1\r\nAccept: application/openmetrics-text;"
                                                "version=1.0.0,text/plain;version=0.0.4;q=0.5\r\n\r\n");
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.header("Content-Type"),
             QByteArray("application/openmetrics-text; version=1.0.0; charset=utf-8"));
    QVERIFY(reply.body.endsWith("\n# EOF\n"));
    // No target has been recorded, so this is also the answer of an empty store.
    QCOMPARE(reply.body, store->exposition(true));
}

void TestMetricsServer::listenAddress_data()
{
    // An empty error marks a text that has to parse. In the other rows host and port are fillers
    // that nothing compares.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");
    const QString notAddress = QStringLiteral("is not an IPv4 address");
    const QString notPort = QStringLiteral("is not a port number from 1 to 65535");
    QTest::newRow("default") << QString::fromLatin1(MetricsServer::defaultListen) << QStringLiteral("127.0.0.1")
                             << 9469 << QString();
    QTest::newRow("localhost") << QStringLiteral("localhost:80") << QStringLiteral("127.0.0.1") << 80 << QString();
    QTest::newRow("any address") << QStringLiteral("0.0.0.0:65535") << QStringLiteral("0.0.0.0") << 65535
                                 << QString();
    // The kernel takes port 0 as a request for any free port, so it gets a message of its own
    // rather than the one for bad numbers.
    QTest::newRow("port 0") << QStringLiteral("127.0.0.1:0") << QString() << 0
                            << QStringLiteral("port 0 would listen on a random port nobody is told of; "
                                              "give a port from 1 to 65535");
    QTest::newRow("nothing") << QString() << QString() << 0
                             << QStringLiteral("no ADDRESS:PORT given, e.g. 127.0.0.1:9469");
    QTest::newRow("no address") << QStringLiteral(":9469") << QString() << 0 << notAddress;
    QTest::newRow("no port") << QStringLiteral("127.0.0.1") << QString() << 0 << QStringLiteral("is not ADDRESS:PORT");
    QTest::newRow("empty port") << QStringLiteral("127.0.0.1:") << QString() << 0 << notPort;
    QTest::newRow("port too high") << QStringLiteral("127.0.0.1:65536") << QString() << 0 << notPort;
    // QString::toInt() reads "+80" as 80, so a plain conversion would let this through.
    QTest::newRow("signed port") << QStringLiteral("127.0.0.1:+80") << QString() << 0 << notPort;
    QTest::newRow("octet too high") << QStringLiteral("256.0.0.1:80") << QString() << 0 << notAddress;
    QTest::newRow("three parts") << QStringLiteral("127.0.1:80") << QString() << 0 << notAddress;
    QTest::newRow("space") << QStringLiteral(" 127.0.0.1:80") << QString() << 0 << notAddress;
    // Apart from localhost, names are refused, not looked up.
    QTest::newRow("host name") << QStringLiteral("example.org:80") << QString() << 0 << notAddress;
    QTest::newRow("IPv6") << QStringLiteral("[::1]:80") << QString() << 0 << notAddress;
}

void TestMetricsServer::listenAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, error);
    QString parsedHost;
    // Starts at a value no row expects, so a parser that reports success without setting the port
    // fails the comparison.
    int parsedPort = -1;
    QString message;
    QCOMPARE(MetricsServer::parseListenAddress(text, &parsedHost, &parsedPort, &message), error.isEmpty());
    // Each message need only contain the expected part. For accepted rows that part is empty and
    // always found, so their message goes unchecked.
    QVERIFY2(message.contains(error), qPrintable(message));
    if (error.isEmpty()) {
        QCOMPARE(parsedHost, host);
        QCOMPARE(parsedPort, port);
    } else {
        // listen() has to refuse what the parser refuses, with the same words, and open nothing.
        MetricsServer server(*store);
        QString listenError;
        QVERIFY(!server.listen(text, &listenError));
        QCOMPARE(listenError, message);
        QVERIFY(!server.isListening());
    }
}

void TestMetricsServer::listenFailureSaysWhy_data()
{
    QTest::addColumn<Blocker>("blocker");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    const QString taken = QStringLiteral("Cannot listen on %1: the port is already in use")
                              .arg(TestNetwork::listenAddress());
    QTest::newRow("port of a plain listener") << Blocker::PlainListener << TestNetwork::listenAddress() << taken;
    // Had the endpoint asked for SO_REUSEPORT too, the kernel could let both bind and split the
    // connections between them. The row wants a refusal instead.
    QTest::newRow("port of a listener that shares")
        << Blocker::SharingListener << TestNetwork::listenAddress() << taken;
    QTest::newRow("port of another endpoint") << Blocker::Endpoint << TestNetwork::listenAddress() << taken;
    QTest::newRow("port of an endpoint on every address")
        << Blocker::EndpointOnEveryAddress << TestNetwork::listenAddress() << taken;
    QTest::newRow("address not on this machine")
        << Blocker::None << QStringLiteral("203.0.113.7:9469")
        << QStringLiteral("Cannot listen on 203.0.113.7:9469: the address is not one of this computer's");
}

void TestMetricsServer::listenFailureSaysWhy()
{
    QFETCH(Blocker, blocker);
    QFETCH(QString, address);
    QFETCH(QString, error);
    // All possible blockers are declared up front, because whichever is used must hold the port
    // until the end of the function.
    QTcpServer plain;
    MetricsServer first(*store);
    int sharing = -1;
    // A failed QVERIFY returns from the function at once, so the descriptor is closed by a guard.
    // It captures by reference because the descriptor is only made further down.
    const auto closeSharing = qScopeGuard([&sharing] {
        if (sharing >= 0)
            ::close(sharing);
    });
    QString firstError;
    if (blocker == Blocker::PlainListener)
        QVERIFY(plain.listen(QHostAddress::LocalHost, quint16(TestNetwork::listenPort)));
    if (blocker == Blocker::SharingListener)
        QVERIFY2((sharing = sharingListener(TestNetwork::listenPort)) >= 0, std::strerror(errno));
    if (blocker == Blocker::Endpoint)
        QVERIFY2(first.listen(TestNetwork::listenAddress(), &firstError), qPrintable(firstError));
    if (blocker == Blocker::EndpointOnEveryAddress)
        QVERIFY2(first.listen(QStringLiteral("0.0.0.0:%1").arg(TestNetwork::listenPort), &firstError),
                 qPrintable(firstError));

    MetricsServer server(*store);
    QString message;
    QVERIFY(!server.listen(address, &message));
    QCOMPARE(message, error);
    QVERIFY(!server.isListening());
    // A refused listen() leaves the port at 0, the same as a server that never tried.
    QCOMPARE(server.port(), 0);
    // The one that was there first keeps answering.
    if (first.isListening())
        QCOMPARE(exchange(TestNetwork::listenPort, goodRequest).status, 200);
}

void TestMetricsServer::refusalReason_data()
{
    // The errno values go straight into the function, so no row needs a privileged port or a
    // process that has run out of descriptors.
    QTest::addColumn<int>("systemError");
    QTest::addColumn<QString>("reason");
    const QString permission = QStringLiteral("permission denied (ports below 1024 need administrator rights)");
    QTest::newRow("in use") << int(EADDRINUSE) << QStringLiteral("the port is already in use");
    QTest::newRow("not an address here") << int(EADDRNOTAVAIL)
                                         << QStringLiteral("the address is not one of this computer's");
    QTest::newRow("access") << int(EACCES) << permission;
    QTest::newRow("not permitted") << int(EPERM) << permission;
    // strerror() answers in the encoding of the locale, hence fromLocal8Bit on the expected side.
    QTest::newRow("anything else, in the system's words")
        << int(EMFILE) << QString::fromLocal8Bit(std::strerror(EMFILE));
}

void TestMetricsServer::refusalReason()
{
    QFETCH(int, systemError);
    QFETCH(QString, reason);
    QCOMPARE(MetricsServer::refusalReason(systemError), reason);
}

void TestMetricsServer::nothingListensWhileOff()
{
    // The namespace has to start without a listener; one left over from elsewhere would make the
    // later comparisons meaningless.
    QVERIFY(listeningPorts().isEmpty());
    MetricsServer server(*store);
    // Constructing the server opens nothing; only listen() does.
    QVERIFY(listeningPorts().isEmpty());
    QString error;
    QVERIFY2(server.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    // Compares the whole set, so a second port opened on the side would fail as well.
    QCOMPARE(listeningPorts(), QSet<int>{server.port()});
    server.stop();
    QVERIFY(listeningPorts().isEmpty());
    QVERIFY(!server.isListening());
    // Nothing can be reached on port 0, which pins down that exchange() gives status 0 when no
    // answer comes.
    QCOMPARE(exchange(0, goodRequest).status, 0);
}

void TestMetricsServer::hostileRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QList<int>>("statuses"); // what may come back; 0 for none
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator random(20240601);
    QByteArray noise(4096, '\0');
    for (char &byte : noise)
        byte = char(random.bounded(256));
    // The fillers are 30 to 33 bytes long, about 130 KB together, with no single header being
    // large.
    QByteArray manyHeaders = "GET /metrics HTTP/1.1\r\n";
    for (int i = 0; i < 4000; ++i)
        manyHeaders += "X-Filler-" + QByteArray::number(i) + ": aaaaaaaaaaaaaaaa\r\n";
    // 0 is allowed for the big requests because the server may close while the client is still
    // sending. TCP then resets the connection, and an answer already sent can be lost.
    QTest::newRow("request line of 1 MB")
        << "GET /" + QByteArray(1 << 20, 'a') + " HTTP/1.1\r\n\r\n" << QList<int>{431, 0};
    QTest::newRow("4000 headers") << manyHeaders + "\r\n" << QList<int>{400, 431, 0};
    QTest::newRow("one header of 1 MB")
        << "GET /metrics HTTP/1.1\r\nX: " + QByteArray(1 << 20, 'x') + "\r\n\r\n" << QList<int>{400, 431, 0};
    // The length matches the body exactly, so the request is well formed. It can be refused for
    // its method or for its size, whichever the server notices first.
    QTest::newRow("body of 1 MB") << "POST /metrics HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n"
                                         + QByteArray(1 << 20, 'b')
                                  << QList<int>{405, 413, 431, 0};
    QTest::newRow("random bytes") << noise << QList<int>{400, 431, 0};
    // From here on the requests are small enough to be read whole, so an answer is required and
    // silence fails the row.
    QTest::newRow("NUL bytes") << QByteArray(64, '\0') + "\r\n\r\n" << QList<int>{400};
    QTest::newRow("empty lines only") << QByteArray("\r\n\r\n") << QList<int>{400};
    // A method the server doesn't know is a bad request, unlike POST and the others, which it
    // knows and answers with 405.
    QTest::newRow("unknown method") << QByteArray("BREW /metrics HTTP/1.1\r\n\r\n") << QList<int>{400};
    QTest::newRow("unknown version") << QByteArray("GET /metrics HTTP/7.0\r\n\r\n") << QList<int>{400};
}

void TestMetricsServer::hostileRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QList<int>, statuses);
    MetricsServer server(*store);
    QString error;
    QVERIFY2(server.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    // Read after listen(), so only what the request costs is measured.
    const long rssBefore = ProcessResources::residentKilobytes();
    const Reply reply = exchange(server.port(), request);
    QVERIFY2(statuses.contains(reply.status), reply.head.left(200).constData());
    QVERIFY(reply.closed);
    // The next ordinary scrape has to work, whatever the hostile one left behind.
    QCOMPARE(exchange(server.port(), goodRequest).status, 200);
    QVERIFY(ProcessResources::residentKilobytes() < rssBefore + rssMarginKilobytes);
}

void TestMetricsServer::slowClientDoesNotHoldScrapes()
{
    MetricsServer server(*store);
    QString error;
    QVERIFY2(server.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    // The kernel completes the handshake from the listen backlog, so this doesn't depend on the
    // server having accepted yet.
    QVERIFY(slow.waitForConnected(exchangeTimeoutMs));
    slow.write(goodRequest.left(1));
    QVERIFY(slow.waitForBytesWritten(exchangeTimeoutMs));

    // A whole scrape goes through while the first connection still has just one byte of its
    // request sent.
    QCOMPARE(exchange(server.port(), goodRequest).status, 200);

    // A byte a second: the server cuts the connection before the request is whole.
    int sent = 1;
    // The wait is both the one-second pause and the check for the cut. One byte of 42 is out
    // already, so the loop ends after at most 41 rounds.
    while (sent < goodRequest.size() && !slow.waitForDisconnected(1000)) {
        slow.write(goodRequest.mid(sent, 1));
        // Sends the byte now; otherwise it could stay in the socket's buffer until a later wait.
        slow.flush();
        ++sent;
    }
    QVERIFY2(sent < goodRequest.size(), "the trickled request was read to its end");
    // An error answer or none at all is fine, but the unfinished request must not have been
    // served.
    QVERIFY(!slow.readAll().startsWith("HTTP/1.1 200"));
}

void TestMetricsServer::crowdOfConnections()
{
    MetricsServer server(*store);
    QString error;
    QVERIFY2(server.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    // One scrape before the readings, so that whatever is set up on first use isn't counted as
    // growth.
    QCOMPARE(exchange(server.port(), goodRequest).status, 200);
    const long rssBefore = ProcessResources::residentKilobytes();
    const int filesBefore = ProcessResources::openFileCount();

    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    // connectToHost() only starts a connection, so all 500 are under way before the event loop
    // runs below.
    for (int i = 0; i < crowdSize; ++i) {
        crowd.push_back(std::make_unique<QTcpSocket>());
        crowd.back()->connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    }
    // Each has reached the server: held open, or turned away by it.
    const auto reached = [&crowd] {
        // A connection the server closed again counts as reached. A refused one has a different
        // error, doesn't count, and makes the wait below time out.
        return std::count_if(crowd.begin(), crowd.end(), [](const std::unique_ptr<QTcpSocket> &socket) {
            return socket->state() == QAbstractSocket::ConnectedState
                   || socket->error() == QAbstractSocket::RemoteHostClosedError;
        });
    };
    // count_if() returns a signed difference type and the comparison wants the same type on both
    // sides, hence the cast.
    QTRY_COMPARE_WITH_TIMEOUT(reached(), std::ptrdiff_t(crowdSize), settleTimeoutMs);
    for (const auto &socket : crowd) {
        // Leaves each open connection with half a request line, so the server has to keep waiting
        // on it. Sockets already turned away are left alone.
        if (socket->state() == QAbstractSocket::ConnectedState)
            socket->write("GET /metr");
    }

    // Recorded while the crowd is waiting, so the sample checked below shows that the scrape is
    // current.
    store->recordResult(QStringLiteral("127.1.2.10"), 2);
    const Reply reply = exchange(server.port(), goodRequest);
    QCOMPARE(reply.status, 200);
    QCOMPARE(Exposition::sampleValue(reply.body, "zentiro_probes_total{target=\"127.1.2.10\",name=\"\"}"),
             QByteArray("1"));
    QVERIFY2(ProcessResources::residentKilobytes() < rssBefore + rssMarginKilobytes,
             qPrintable(QStringLiteral("%1 kB before, %2 kB after")
                            .arg(rssBefore)
                            .arg(ProcessResources::residentKilobytes())));

    // Closes the client ends. The server still has to notice and close its own, which is why the
    // count below is retried.
    crowd.clear();
    // Every connection the server took is closed again (the toolkit may have
    // closed one of its own meanwhile).
    QTRY_VERIFY_WITH_TIMEOUT(ProcessResources::openFileCount() <= filesBefore, settleTimeoutMs);
    QCOMPARE(exchange(server.port(), goodRequest).status, 200);
}

void TestMetricsServer::stopEndsConnectionsInProgress()
{
    MetricsServer server(*store);
    QString error;
    QVERIFY2(server.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
    QVERIFY(idle.waitForConnected(exchangeTimeoutMs));
    // Half a request line, so the server is in the middle of reading when it is stopped.
    idle.write("GET /met");
    QVERIFY(idle.waitForBytesWritten(exchangeTimeoutMs));
    server.stop();
    // The state is looked at first, because waitForDisconnected() returns false on a socket that
    // is already disconnected.
    QVERIFY(idle.state() != QAbstractSocket::ConnectedState || idle.waitForDisconnected(exchangeTimeoutMs));
    QVERIFY(listeningPorts().isEmpty());
}

// Gives the tests a QCoreApplication, so sockets and timers have an event loop without a display.
// The moc file is included because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMetricsServer)
#include "tst_metricsserver.moc"
