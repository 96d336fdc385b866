// SPDX-License-Identifier: MIT
// zentiro --headless end to end: the program probes a list without a window,
// the real Prometheus scrapes it, and its queries see what the probes saw.
// Also the exit statuses, the end on SIGTERM and no endpoint unless asked.
#include "support/echoresponder.h"
#include "lists/listparser.h"
#include "lists/listreport.h"
#include "support/exposition.h"
#include "support/namedpipe.h"
#include "support/netns.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include <csignal>

using Exposition::sampleValue;

namespace {
// The two main targets differ just in what initTestCase() sets for them: this one gets a delayed
// reply, the next none at all. A list with both therefore has one target that comes up and one
// that goes down.
const QString answering = QStringLiteral("127.1.2.10");
const QString silent = QStringLiteral("127.1.2.11");
// Listed only once the list is read again.
const QString added = QStringLiteral("127.1.2.12");
// The silent target's name in the list: its series carry it as a label.
const QString silentName = QStringLiteral("打印机 2F");
// prometheusSeesTheProbes() has bounds worked out from this delay, both for the histogram bucket
// and for the mean. Change it and those bounds have to move too.
constexpr int replyDelayMs = 20;
// A ceiling, not a pause: the waits that use it return as soon as their condition holds, so a
// generous value costs time on failure alone.
constexpr int startWaitMs = 20000;
// Applies to one blocking step, such as a connect or a single read, so a call that makes several
// steps can take longer in total.
constexpr int ioWaitMs = 5000;
// The upper bound on stopping that the service promises.
constexpr int stopBoundMs = 1000;
// Long enough for the silent target to go down and for several scrapes.
constexpr int queryWaitMs = 60000;
// The exit status expected both for a list the program can't use and for a metrics endpoint it
// can't open.
constexpr int usageError = 2;
// Few enough descriptors that a /24 does not fit, as under a low ulimit -n.
constexpr int tightDescriptorLimit = 300;
constexpr int subnetTargets = 255;

// count distinct loopback addresses, one a line.
QByteArray loopbackLines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "127.3." + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256) + '\n';
    return bytes;
}

QByteArray series(const char *family, const QString &target)
{
    const QString name = target == silent ? silentName : QString();
    return QByteArray(family) + "{target=\"" + target.toLatin1() + "\",name=\"" + name.toUtf8() + "\"}";
}

// A port nothing listens on at the moment.
int freePort()
{
    // Listening on port 0 makes the system choose a port. The server closes when it goes out of
    // scope, which leaves the port to the program started next but does not reserve it. A result
    // of 0 means that listening failed.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// The body of a GET, or a null array.
QByteArray httpGet(int port, const QByteArray &pathAndQuery)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(ioWaitMs))
        return QByteArray();
    // HTTP/1.0 without keep-alive asks the server to close the connection after its reply. The
    // read loop below depends on that: the closing ends it at once, while a connection left open
    // would cost a full ioWaitMs.
    socket.write("GET " + pathAndQuery + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(ioWaitMs))
        reply += socket.readAll();
    // Picks up bytes that arrived together with the disconnect, after the last successful wait.
    reply += socket.readAll();
    const int bodyAt = reply.indexOf("\r\n\r\n");
    // The request says 1.0, but a server may still put 1.1 in its status line, so both are
    // accepted. Any other status gives a null array, just as a failed connection does.
    if (!reply.startsWith("HTTP/1.1 200") && !reply.startsWith("HTTP/1.0 200"))
        return QByteArray();
    // Skips the four bytes of the blank line that ends the headers. A reply without it was cut
    // short and counts as no body.
    return bodyAt < 0 ? QByteArray() : reply.mid(bodyAt + 4);
}

// Sockets listening in this namespace, from /proc/net/tcp and tcp6.
int listeningSockets()
{
    int count = 0;
    for (const QString &path : {QStringLiteral("/proc/net/tcp"), QStringLiteral("/proc/net/tcp6")}) {
        QFile file(path);
        // Without IPv6 there may be no tcp6 table; it then adds nothing to the count.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The columns are padded with spaces, so simplified() is needed before the split to
            // get stable positions: slot, local address, remote address, state. The header line
            // has "st" in the fourth place and so isn't counted.
            const QList<QByteArray> fields = line.simplified().split(' ');
            // st 0A is LISTEN.
            if (fields.size() > 3 && fields.at(3) == "0A")
                ++count;
        }
    }
    return count;
}
} // namespace

// Each test runs its own zentiro process, but all of them share one temporary folder, and those
// that need replies share one responder. Request counts therefore carry over from test to test,
// and a file such as targets.txt is overwritten by the next test that writes it. Tests that need
// the network start with ZENTIRO_REQUIRE_NETNS(); the two on unusable lists do without.
class TestPrometheus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unreadableList();
    void refusedList_data();
    void refusedList();
    void unprobedTargetsAreReported();
    void endpointOffListensNowhere();
    void prometheusSeesTheProbes();
    void endpointRefused_data();
    void endpointRefused();
    void reloadKeepsTheCounters_data();
    void reloadKeepsTheCounters();
    void brokenListOnReloadKeepsTheTargets();

private:
    // wrapper: a program that runs zentiro, with its arguments before it.
    void startHeadless(QProcess &program, const QStringList &extra, const QStringList &wrapper = {});
    void stopHeadless(QProcess &program);
    QByteArray scrapeWhen(int port, const std::function<bool(const QByteArray &)> &ready);
    double query(int port, const QString &expression);
    QString writeList();
    QString writeFile(const QString &name, const QByteArray &bytes);

    // Stays null where the test network isn't available, so a test may touch it only after
    // ZENTIRO_REQUIRE_NETNS().
    std::unique_ptr<EchoResponder> responder;
    // Holds the lists, the FIFO and Prometheus's configuration, log and database. The directory is
    // deleted along with this object.
    std::unique_ptr<QTemporaryDir> folder;
};

void TestPrometheus::initTestCase()
{
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    // Returning here is no failure: the tests on unreadable and refused lists need no network and
    // still run.
    if (!TestNetwork::available())
        return;
    responder = std::make_unique<EchoResponder>();
    EchoResponder::Behaviour delayed;
    delayed.delayMs = replyDelayMs;
    // Both behaviours are set before start(), so that even the first request meets the intended
    // delay or silence.
    responder->setBehaviour(answering, delayed);
    EchoResponder::Behaviour none;
    none.reply = false;
    responder->setBehaviour(silent, none);
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
}

void TestPrometheus::cleanupTestCase()
{
    responder.reset();
}

// Writes one target that answers, one that is silent and has a name, and a third line whose last
// octet, 256, is out of range. That line must be reported without keeping the other two from being
// probed. Returns a null string if the file can't be opened.
QString TestPrometheus::writeList()
{
    const QString path = folder->filePath(QStringLiteral("targets.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(answering.toLatin1() + "\n" + silent.toLatin1() + ' ' + silentName.toUtf8() + "\n10.0.0.256\n");
    return path;
}

// Opening for writing empties an existing file of that name. Writing targets.txt again thus
// changes the very path a running program was given, which is what the reload tests rely on. A
// null string means that not all bytes were accepted.
QString TestPrometheus::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = folder->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The command line is wrapper, program, --headless, extra. With the wrapper {"setpriv", ..., "--"}
// the process started is setpriv, and the program's path and arguments follow the "--". A failed
// check in here leaves this helper only: the test is marked as failed but its next statement still
// runs.
void TestPrometheus::startHeadless(QProcess &program, const QStringList &extra, const QStringList &wrapper)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display and no platform plugin: the service needs neither.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    const QStringList arguments = QStringList{QStringLiteral("--headless")} + extra;
    if (wrapper.isEmpty())
        program.start(QStringLiteral(ZENTIRO_PROGRAM), arguments);
    else
        program.start(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral(ZENTIRO_PROGRAM)} + arguments);
    // Tells that the process exists, not that it has read its list or opened its endpoint. Callers
    // have to wait for a scrape, a request or the exit themselves.
    QVERIFY(program.waitForStarted());
}

// Ends the program the way a service manager would, and checks that it ends well. Since the
// program must still be running on entry, a test that finishes with this call also shows that
// nothing made the program quit earlier.
void TestPrometheus::stopHeadless(QProcess &program)
{
    QVERIFY(program.state() == QProcess::Running);
    program.terminate();
    QVERIFY2(program.waitForFinished(stopBoundMs), "still running a second after SIGTERM");
    // A process killed by an unhandled SIGTERM would be reported as CrashExit, so this holds only
    // if the program catches the signal and returns by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Polls the endpoint until ready accepts the text. While the program is still starting the text is
// empty, so ready must cope with that and reject it where it matters. On timeout the last text is
// returned all the same: callers check the condition again and print the text if it fails.
QByteArray TestPrometheus::scrapeWhen(int port, const std::function<bool(const QByteArray &)> &ready)
{
    QByteArray text;
    QDeadlineTimer deadline(startWaitMs);
    while (!deadline.hasExpired()) {
        text = httpGet(port, "/metrics");
        if (ready(text))
            return text;
        QTest::qWait(100);
    }
    return text;
}

// The first sample of an instant query's vector, or NaN.
double TestPrometheus::query(int port, const QString &expression)
{
    // PromQL is full of braces, quotes, brackets and spaces, which can't stand unencoded in a
    // request line.
    const QByteArray path = "/api/v1/query?query=" + QUrl::toPercentEncoding(expression);
    const QJsonObject answer = QJsonDocument::fromJson(httpGet(port, path)).object();
    // A failed request, an error answer or a missing key each turns into an empty array here and
    // so into NaN. Comparisons such as query(...) > 0 are false for NaN, which lets a polling
    // caller simply try again.
    const QJsonArray result = answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray();
    if (result.isEmpty())
        return qQNaN();
    // An instant sample is a pair of timestamp and value, with the value as a string: [1700000000,
    // "0.02"] gives 0.02.
    return result.first().toObject().value(QStringLiteral("value")).toArray().at(1).toString().toDouble();
}

void TestPrometheus::unreadableList()
{
    QProcess program;
    startHeadless(program, {folder->filePath(QStringLiteral("missing.txt"))});
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitCode(), usageError);
    const QByteArray errors = program.readAllStandardError();
    // One newline means one line: the failure is told once, not by the reader and again by its
    // caller.
    QCOMPARE(errors.count('\n'), 1);
    QVERIFY2(errors.startsWith("zentiro: ") && errors.contains("missing.txt"), errors.constData());
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

void TestPrometheus::refusedList_data()
{
    // The distinction between null and empty matters: refusedList() tests isNull() to choose
    // between a FIFO and a regular file.
    QTest::addColumn<QByteArray>("list"); // null: a FIFO
    // An empty text stands for the message about too many targets, which refusedList() gets from
    // ListReport because it is built from the path.
    QTest::addColumn<QString>("line");    // on standard error; LIST stands for the path

    QTest::newRow("over the limit") << loopbackLines(ListParser::maxTargets + 1) << QString();
    // QByteArray("") is empty but not null, so this row writes an empty regular file. QByteArray()
    // would make it a second FIFO row.
    QTest::newRow("empty") << QByteArray("") << "zentiro: LIST: no targets to probe\n";
    QTest::newRow("comments only") << QByteArray("# nothing yet\n\n") << "zentiro: LIST: no targets to probe\n";
    QTest::newRow("a FIFO") << QByteArray()
                            << QString::fromUtf8("zentiro: 无法读取 LIST：这不是普通文件（例如命名管道或设备），不是目标列表。\n");
}

void TestPrometheus::refusedList()
{
    QFETCH(QByteArray, list);
    QFETCH(QString, line);

    // Declared outside the branch so that the pipe object lives until the program has ended.
    std::unique_ptr<NamedPipe> fifo;
    QString path;
    if (list.isNull()) {
        fifo = std::make_unique<NamedPipe>(folder->filePath(QStringLiteral("fifo.txt")));
        QVERIFY(fifo->isValid());
        path = fifo->path();
    } else {
        path = writeFile(QStringLiteral("refused.txt"), list);
    }
    if (line.isEmpty())
        line = ListReport::overLimitLine(path) + QLatin1Char('\n');
    line.replace(QStringLiteral("LIST"), path);
    QProcess program;
    // Each failed check returns from the test at once, and the guard then ends the program. It is
    // declared after the process and so runs before the process object is destroyed. After a
    // normal exit the kill does nothing.
    const auto killProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    startHeadless(program, {path});
    // Opening a FIFO for reading normally blocks until a writer comes, so a program that opened
    // the path without looking at its type could hang. The bounded wait turns that into a failure.
    QVERIFY2(program.waitForFinished(startWaitMs), "still running");
    QCOMPARE(program.exitCode(), usageError);
    // The whole output is compared, so an additional warning fails the test as surely as a wrong
    // message.
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), line);
}

// Under a descriptor limit too low for the list, the targets left without a
// probe are named on standard error and in the metrics.
void TestPrometheus::unprobedTargetsAreReported()
{
    ZENTIRO_REQUIRE_NETNS();
    const int metricsPort = freePort();
    const QString list = writeFile(QStringLiteral("subnet.txt"), loopbackLines(subnetTargets));
    QProcess program;
    const auto killProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    // The hard limit too: the program raises its soft limit to it.
    program.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("ulimit -n %1 && exec \"$0\" \"$@\"").arg(tightDescriptorLimit),
                   QStringLiteral(ZENTIRO_PROGRAM), QStringLiteral("--headless"), QStringLiteral("--metrics-listen"),
                   QStringLiteral("127.0.0.1:%1").arg(metricsPort), list});
    // The process started is the shell. It lowers the limit and then replaces itself by exec, so
    // the process ID stays the same and the guard kills the program itself. After -c the first
    // argument becomes $0, here the program's path, and the rest become "$@".
    QVERIFY(program.waitForStarted());

    // Waits for the series to appear, whatever its value. All checks of the metrics below use this
    // one scrape, so they can't disagree merely because time has passed.
    const QByteArray scraped = scrapeWhen(metricsPort, [](const QByteArray &text) {
        return !Exposition::linesStartingWith(text, "zentiro_targets_unprobed ").isEmpty();
    });
    const QByteArray unprobed = sampleValue(scraped, "zentiro_targets_unprobed");
    QVERIFY2(!unprobed.isNull(), scraped.constData());
    const int count = unprobed.toInt();
    // Zero would mean that the limit had no effect, and 255 that not a single target got a probe.
    // Both would make the rest of the test meaningless.
    QVERIFY2(count > 0 && count < subnetTargets, unprobed.constData());
    QByteArray errors;
    // The number comes from the metrics, so this also checks that standard error and the endpoint
    // report the same count.
    const QByteArray expected = QStringLiteral("zentiro: %1 of %2 targets not probed: too many open files\n")
                                    .arg(count)
                                    .arg(subnetTargets)
                                    .toUtf8();
    QDeadlineTimer deadline(startWaitMs);
    // Output may arrive in pieces, so it is gathered until it is as long as the expected line. The
    // loop also ends if the program exits or time runs out, and the comparison then shows what did
    // arrive.
    while (errors.size() < expected.size() && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(ioWaitMs);
        errors += program.readAllStandardError();
    }
    QCOMPARE(errors, expected);
    // They show down without a probe; a probed target is down only after
    // probes of its own (nothing answers here).
    int unprobedDown = 0;
    for (const QByteArray &target : loopbackLines(subnetTargets).split('\n')) {
        if (target.isEmpty())
            continue;
        const QByteArray labels = "{target=\"" + target + "\",name=\"\"}";
        // Both conditions are needed: a target that was probed without an answer can be down too,
        // but it has a probe count above zero.
        if (sampleValue(scraped, "zentiro_target_up" + labels) == "0"
            && sampleValue(scraped, "zentiro_probes_total" + labels) == "0")
            ++unprobedDown;
    }
    QCOMPARE(unprobedDown, count);
}

void TestPrometheus::endpointOffListensNowhere()
{
    ZENTIRO_REQUIRE_NETNS();
    // Taken before the start, since other sockets may already listen in this namespace. The check
    // below is for no change, not for zero.
    const int before = listeningSockets();
    const int requests = responder->requestCount(answering);
    QProcess program;
    startHeadless(program, {writeList()});
    // Probing has begun once the responder hears from it.
    QTRY_VERIFY_WITH_TIMEOUT(responder->requestCount(answering) > requests + 1, startWaitMs);
    // Read after at least two new requests have arrived, when the program is past its startup and
    // an endpoint would have been opened.
    QCOMPARE(listeningSockets(), before);
    stopHeadless(program);
    // The refused line, and nothing else.
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(errors.contains("10.0.0.256"), errors.constData());
}

void TestPrometheus::prometheusSeesTheProbes()
{
    ZENTIRO_REQUIRE_NETNS();
    // A missing tool normally skips the test. With ZENTIRO_REQUIRE_TOOLS set the test goes on and
    // fails when it can't start the tool, so a run that must cover this can't pass by skipping.
    if (QStandardPaths::findExecutable(QStringLiteral("prometheus")).isEmpty()
        && qEnvironmentVariableIsEmpty("ZENTIRO_REQUIRE_TOOLS"))
        QSKIP("prometheus is not installed");
    const int metricsPort = freePort();
    // Only this program's probes count below.
    responder->clearRequests();
    QProcess program;
    const auto killProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    startHeadless(program, {QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:%1").arg(metricsPort),
                            writeList()});

    // promtool takes the program's own scrape.
    const QByteArray scraped = scrapeWhen(metricsPort, [](const QByteArray &text) {
        return sampleValue(text, series("zentiro_target_up", silent)) == "0";
    });
    QVERIFY2(sampleValue(scraped, series("zentiro_target_up", silent)) == "0", scraped.constData());
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    QVERIFY(promtool.waitForStarted());
    promtool.write(scraped);
    // promtool reads standard input to its end, so without closing the channel it would wait for
    // more and not exit.
    promtool.closeWriteChannel();
    QVERIFY(promtool.waitForFinished());
    QVERIFY2(promtool.exitCode() == 0, promtool.readAll().constData());

    // Chosen after the program has answered on metricsPort. That port is in use by now, so the
    // system can't hand out the same one again.
    const int webPort = freePort();
    const QString config = folder->filePath(QStringLiteral("prometheus.yml"));
    {
        // The block closes the file, and so flushes it, before Prometheus reads it.
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // With a scrape each second the 10 s windows below hold about ten samples; rate() needs at
        // least two. The site label is added by this configuration and not by the program, so a
        // query that matches on it sees samples that came through Prometheus.
        file.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                  "scrape_configs:\n  - job_name: zentiro\n    static_configs:\n"
                                  "      - targets: ['127.0.0.1:%1']\n        labels:\n          site: lab\n")
                       .arg(metricsPort)
                       .toUtf8());
    }
    QProcess prometheus;
    prometheus.setStandardOutputFile(QProcess::nullDevice());
    prometheus.setStandardErrorFile(folder->filePath(QStringLiteral("prometheus.log")));
    prometheus.start(QStringLiteral("prometheus"),
                     {QStringLiteral("--config.file=") + config,
                      QStringLiteral("--storage.tsdb.path=") + folder->filePath(QStringLiteral("tsdb")),
                      QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort)});
    QVERIFY(prometheus.waitForStarted());
    // Declared last and so run first: Prometheus stops before the program it scrapes. It gets five
    // seconds to close its database before it is killed.
    const auto stopPrometheus = qScopeGuard([&prometheus] {
        prometheus.terminate();
        if (!prometheus.waitForFinished(ioWaitMs))
            prometheus.kill();
        prometheus.waitForFinished();
    });

    const QString median = QStringLiteral("histogram_quantile(0.5, rate(zentiro_rtt_seconds_bucket{target=\"%1\"}[10s]))")
                               .arg(answering);
    // Time spent divided by replies counted, over the same window. Unlike the median it doesn't
    // depend on where the bucket limits lie.
    const QString mean = QStringLiteral("rate(zentiro_rtt_seconds_sum{target=\"%1\"}[10s]) "
                                        "/ rate(zentiro_rtt_seconds_count{target=\"%1\"}[10s])")
                             .arg(answering);
    const QString silentProbes = QStringLiteral("increase(zentiro_probes_total{target=\"%1\"}[10s])").arg(silent);
    // The median is NaN until two scrapes with replies lie in the window, and the silent target
    // needs time to collect probes. Waiting for both makes the single queries below meaningful.
    QTRY_VERIFY_WITH_TIMEOUT(query(webPort, silentProbes) > 0 && !qIsNaN(query(webPort, median)), queryWaitMs);

    // Replies after 20 ms lie in the bucket (19.7 ms, 27.4 ms]: the median,
    // interpolated in it, reads 23.6 ms; the mean says 20 ms.
    const double medianSeconds = query(webPort, median);
    QVERIFY2(medianSeconds >= 0.020 && medianSeconds <= 0.025, qPrintable(QString::number(medianSeconds)));
    const double meanSeconds = query(webPort, mean);
    // Whole milliseconds: exactly 20 ms each, give or take the sum's rounding.
    QVERIFY2(meanSeconds >= 0.020 - 1e-9 && meanSeconds <= 0.025, qPrintable(QString::number(meanSeconds)));

    QCOMPARE(query(webPort, QStringLiteral("zentiro_target_up{target=\"%1\",site=\"lab\"}").arg(silent)), 0.0);
    QCOMPARE(query(webPort, QStringLiteral("zentiro_target_up{target=\"%1\",site=\"lab\"}").arg(answering)), 1.0);
    // A missing series would give NaN, which doesn't equal 0.0, so the silent target must really
    // export a zero.
    QCOMPARE(query(webPort, QStringLiteral("zentiro_replies_total{target=\"%1\"}").arg(silent)), 0.0);

    // The counters are the program's: each request the responder heard is a
    // probe, give or take the one in flight and a scrape behind.
    for (const QString &target : {answering, silent}) {
        // The order of the three reads matters: Prometheus's stored value, then the program's,
        // then the responder's count. Each source read later can only have moved on, which gives
        // the upper bounds. With 41 requests heard, the program may say 40 or 41; if it says 40,
        // Prometheus may say 37 to 40.
        const double probes = query(webPort, QStringLiteral("zentiro_probes_total{target=\"%1\"}").arg(target));
        const QByteArray direct = httpGet(metricsPort, "/metrics");
        const int requests = responder->requestCount(target);
        const double scrapedProbes = sampleValue(direct, series("zentiro_probes_total", target)).toDouble();
        QVERIFY2(scrapedProbes <= requests && scrapedProbes >= requests - 1,
                 qPrintable(QStringLiteral("%1: %2 probes, %3 requests").arg(target).arg(scrapedProbes).arg(requests)));
        QVERIFY2(probes <= scrapedProbes && probes >= scrapedProbes - 3,
                 qPrintable(QStringLiteral("%1: Prometheus %2, program %3").arg(target).arg(probes).arg(scrapedProbes)));
    }
    // Both samples come from a single scrape, so no probe can fall between two reads and the
    // counts can be compared exactly.
    const QByteArray last = httpGet(metricsPort, "/metrics");
    QCOMPARE(sampleValue(last, series("zentiro_replies_total", answering)),
             sampleValue(last, series("zentiro_probes_total", answering)));

    // Prometheus is still scraping at this point, so the bound on stopping is checked with a
    // client in use.
    stopHeadless(program);
}

void TestPrometheus::endpointRefused_data()
{
    QTest::addColumn<QStringList>("listen");
    QTest::addColumn<bool>("portTaken"); // by another zentiro --headless
    QTest::addColumn<QStringList>("wrapper");
    QTest::addColumn<QByteArray>("errors"); // standard error, whole

    const QString address = TestNetwork::listenAddress();
    const QString option = QStringLiteral("--metrics-listen");
    // Shared by both spellings of an empty value: the option followed by an empty argument, and
    // the option ending in "=". Neither may pass for the option being left out, which would start
    // the service without an endpoint.
    const QByteArray nothing = "zentiro: metrics endpoint: no ADDRESS:PORT given, e.g. 127.0.0.1:9469\n";
    QTest::newRow("a port taken") << QStringList{option, address} << true << QStringList()
                                  << "zentiro: metrics endpoint " + address.toLatin1() + ": Cannot listen on "
                                         + address.toLatin1() + ": the port is already in use\n";
    QTest::newRow("port 0") << QStringList{option, "127.0.0.1:0"} << false << QStringList()
                            << QByteArray("zentiro: metrics endpoint 127.0.0.1:0: port 0 would listen on a random "
                                          "port nobody is told of; give a port from 1 to 65535\n");
    QTest::newRow("an empty value") << QStringList{option, ""} << false << QStringList() << nothing;
    QTest::newRow("an empty value joined") << QStringList{option + "="} << false << QStringList() << nothing;
    // Root without the right to bind ports below 1024.
    QTest::newRow("a privileged port")
        << QStringList{option, "127.0.0.1:80"} << false
        << QStringList{"setpriv", "--inh-caps=-all", "--bounding-set=-net_bind_service", "--"}
        << QByteArray("zentiro: metrics endpoint 127.0.0.1:80: Cannot listen on 127.0.0.1:80: "
                      "permission denied (ports below 1024 need administrator rights)\n");
}

// The service does not start without the endpoint it was asked for.
void TestPrometheus::endpointRefused()
{
    QFETCH(QStringList, listen);
    QFETCH(bool, portTaken);
    QFETCH(QStringList, wrapper);
    QFETCH(QByteArray, errors);
    ZENTIRO_REQUIRE_NETNS();
    if (!wrapper.isEmpty() && QStandardPaths::findExecutable(wrapper.first()).isEmpty()
        && qEnvironmentVariableIsEmpty("ZENTIRO_REQUIRE_TOOLS"))
        QSKIP("setpriv (util-linux) is not installed");
    const QString list = folder->filePath(QStringLiteral("one.txt"));
    {
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(answering.toLatin1() + '\n');
    }
    QProcess first;
    QProcess second;
    // The first process is started for one row only. Killing and waiting for a process that was
    // not started returns at once, so the guard needs no case for it.
    const auto killBoth = qScopeGuard([&first, &second] {
        for (QProcess *program : {&first, &second}) {
            program->kill();
            program->waitForFinished();
        }
    });
    if (portTaken) {
        // The first program must have answered a scrape before the second starts. Otherwise the
        // two would race for the port and the wrong one might be refused.
        startHeadless(first, {QStringLiteral("--metrics-listen"), TestNetwork::listenAddress(), list});
        QVERIFY(!scrapeWhen(TestNetwork::listenPort, [](const QByteArray &text) { return !text.isEmpty(); })
                     .isEmpty());
    }
    startHeadless(second, listen + QStringList{list}, wrapper);
    QVERIFY2(second.waitForFinished(startWaitMs), "still running with the endpoint refused");
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), usageError);
    QCOMPARE(second.readAllStandardError(), errors);
    // Requires that the first program is still running, so the refused one must not have disturbed
    // it.
    if (portTaken)
        stopHeadless(first);
}

void TestPrometheus::reloadKeepsTheCounters_data()
{
    QTest::addColumn<bool>("signal"); // SIGHUP after the change, else only the change of the file

    QTest::newRow("SIGHUP") << true;
    QTest::newRow("the file changes") << false;
}

// One target stays, one goes, one comes: the one that stays keeps counting
// from where it was.
void TestPrometheus::reloadKeepsTheCounters()
{
    QFETCH(bool, signal);
    ZENTIRO_REQUIRE_NETNS();
    const int metricsPort = freePort();
    QProcess program;
    const auto killProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    const QString list = writeList();
    startHeadless(program, {QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:%1").arg(metricsPort), list});
    // A series that isn't there reads as 0, because a null sample converts to 0. Waiting for a
    // count of at least 1 therefore also waits for the series to appear.
    const auto probes = [](const QByteArray &text, const QByteArray &family, const QString &target) {
        return sampleValue(text, series(family, target)).toLongLong();
    };
    // The target that stays needs a count above zero before the reload, or a counter that started
    // again at zero could not be told from one that went on.
    const QByteArray before = scrapeWhen(metricsPort, [&probes](const QByteArray &text) {
        return probes(text, "zentiro_probes_total", answering) >= 2 && probes(text, "zentiro_probes_total", silent) >= 1;
    });
    const qint64 probesBefore = probes(before, "zentiro_probes_total", answering);
    const qint64 bucketBefore = probes(before, "zentiro_rtt_seconds_count", answering);
    QVERIFY2(probesBefore >= 2, before.constData());

    QVERIFY(!writeFile(QStringLiteral("targets.txt"), answering.toLatin1() + '\n' + added.toLatin1() + '\n').isEmpty());
    if (signal)
        QCOMPARE(::kill(pid_t(program.processId()), SIGHUP), 0);
    // Both halves are needed: the new target shows that the list was read again, and the missing
    // address that the old target's series went with it.
    const QByteArray after = scrapeWhen(metricsPort, [&probes](const QByteArray &text) {
        return probes(text, "zentiro_probes_total", added) >= 1 && !text.contains(silent.toLatin1());
    });
    QVERIFY2(probes(after, "zentiro_probes_total", added) >= 1, after.constData());
    QVERIFY2(!after.contains(silent.toLatin1()), after.constData());
    QVERIFY2(probes(after, "zentiro_probes_total", answering) >= probesBefore, after.constData());
    // The histogram is checked apart from the probe counter, since one could be kept and the other
    // lost.
    QVERIFY2(probes(after, "zentiro_rtt_seconds_count", answering) >= bucketBefore, after.constData());
    QCOMPARE(program.state(), QProcess::Running);
    stopHeadless(program);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(!errors.contains("not reloaded"), errors.constData());
}

void TestPrometheus::brokenListOnReloadKeepsTheTargets()
{
    ZENTIRO_REQUIRE_NETNS();
    const int metricsPort = freePort();
    QProcess program;
    const auto killProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    const QString list = writeList();
    startHeadless(program, {QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:%1").arg(metricsPort), list});
    const auto probes = [](const QByteArray &text, const QString &target) {
        return sampleValue(text, series("zentiro_probes_total", target)).toLongLong();
    };
    // Both targets must have been probed before the list is broken, so that the growth checked
    // later is a continuation and not a first start.
    const QByteArray before = scrapeWhen(metricsPort, [&probes](const QByteArray &text) {
        return probes(text, answering) >= 1 && probes(text, silent) >= 1;
    });
    QVERIFY2(probes(before, silent) >= 1, before.constData());

    // Not text, then asked twice: told once, and both targets go on.
    QVERIFY(!writeFile(QStringLiteral("targets.txt"), QByteArray("10.0.0.1\n\xff\n")).isEmpty());
    const pid_t pid = pid_t(program.processId());
    QCOMPARE(::kill(pid, SIGHUP), 0);
    QByteArray errors;
    // Each read empties the process's buffer, so the text is accumulated across the retries; the
    // message could otherwise be split between two reads and missed.
    QTRY_VERIFY_WITH_TIMEOUT((errors += program.readAllStandardError()).contains("not reloaded"), startWaitMs);
    QCOMPARE(::kill(pid, SIGHUP), 0);
    // Read after the second signal, so that the growth awaited below comes from probes made after
    // the repeated request.
    const qint64 silentBefore = probes(httpGet(metricsPort, "/metrics"), silent);
    const QByteArray after = scrapeWhen(metricsPort, [&](const QByteArray &text) {
        return probes(text, silent) > silentBefore && probes(text, answering) > probes(before, answering);
    });
    QVERIFY2(probes(after, silent) > silentBefore, after.constData());
    // The first line of the broken file is a valid address. It must not show up, as the file is
    // refused as a whole and not taken up to the bad byte.
    QVERIFY2(!after.contains("10.0.0.1"), after.constData());
    QCOMPARE(program.state(), QProcess::Running);
    stopHeadless(program);
    errors += program.readAllStandardError();
    // Counted after the program has ended and the rest of its output is in, so a repeated message
    // from the second signal could not be missed.
    QCOMPARE(errors.count("not reloaded"), 1);
    QVERIFY2(errors.contains("zentiro: " + list.toUtf8() + ": "), errors.constData());
}

// The guiless variant creates a QCoreApplication, so the test itself runs without a display, as
// the program under test does.
QTEST_GUILESS_MAIN(TestPrometheus)
#include "tst_prometheus.moc"
