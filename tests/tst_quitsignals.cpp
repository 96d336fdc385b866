// SPDX-License-Identifier: MIT
// The program's end on the system's requests: the window closes as by hand
// on SIGTERM, SIGINT and SIGHUP, its log file and debug lines complete; the
// service ends cleanly when another request arrives while it ends.
#include "platform/quitsignals.h"
#include "store/sampledatabase.h"
#include "store/samplestore.h"
#include "support/echoresponder.h"
#include "support/netns.h"

#include <QtTest>

#include <algorithm>
#include <csignal>
#include <limits>
#include <memory>

#include <sys/types.h>

namespace {
const QStringList targets{QStringLiteral("127.1.2.10"), QStringLiteral("127.1.2.11"),
                          QStringLiteral("127.1.2.12")};
constexpr int startWaitMs = 20000;
// Generous: the end joins every worker and writes the files out.
constexpr int endWaitMs = 30000;
// Several seconds of results, so that the log file's writer has some
// written and some waiting when the request comes.
constexpr int resultsBeforeRequest = 10;
constexpr int serviceRounds = 10;

// Whether the process has a handler of its own for signal (SigCgt in
// /proc/PID/status).
bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const quint64 mask = line.mid(int(qstrlen("SigCgt:"))).trimmed().toULongLong(&ok, 16);
        return ok && ((mask >> (signal - 1)) & 1U) != 0;
    }
    return false;
}

// "address latency" of each result the window handled, from its debug lines
// ("Buffer for "127.1.2.10" : (0)"); a lost reply is -1.
QStringList shownResults(const QByteArray &errors)
{
    static const QRegularExpression buffer(QStringLiteral("Buffer for \"([0-9.]+)\" : \\((-?[0-9]+)\\)$"));
    QStringList results;
    for (const QByteArray &line : errors.split('\n')) {
        const QRegularExpressionMatch match = buffer.match(QString::fromUtf8(line));
        if (match.hasMatch())
            results.append(match.captured(1) + QLatin1Char(' ') + match.captured(2));
    }
    return results;
}

// The same from the result lines of the log files in folder, in order.
QStringList loggedResults(const QString &folder)
{
    QStringList results;
    const QDir dir(folder);
    // One file a day, named by the date: a run across midnight has two.
    for (const QString &name : dir.entryList({QStringLiteral("zentiro-*.csv")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {QStringLiteral("unreadable ") + name};
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(',');
            if (fields.size() < 7 || fields.at(1) != "result")
                continue;
            // The log has the microseconds too; the window shows whole ms.
            const QByteArray latency = fields.at(6).isEmpty() ? QByteArray("-1") : fields.at(6).split('.').first();
            results.append(QString::fromLatin1(fields.at(2) + ' ' + latency));
        }
    }
    return results;
}
} // namespace

class TestQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void windowEnds_data();
    void windowEnds();
    void serviceEndsCleanlyDespiteASecondRequest();
    void serviceKeepsResultsInStore();
    void lateRequestIgnored_data();
    void lateRequestIgnored();

private:
    QString writeList();
    void writeLogPreferences(const QString &logFolder);
    void start(QProcess &program, const QStringList &arguments);

    std::unique_ptr<EchoResponder> responder;
    std::unique_ptr<QTemporaryDir> home;
};

void TestQuitSignals::initTestCase()
{
    if (!TestNetwork::available())
        return;
    responder = std::make_unique<EchoResponder>();
    QVERIFY2(responder->start(), qPrintable(responder->errorString()));
}

void TestQuitSignals::cleanupTestCase()
{
    responder.reset();
}

void TestQuitSignals::init()
{
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
}

void TestQuitSignals::cleanup()
{
    home.reset();
}

QString TestQuitSignals::writeList()
{
    const QString path = home->filePath(QStringLiteral("lab.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(targets.join(QLatin1Char('\n')).toLatin1() + '\n');
    return path;
}

// Every result into the log file, as 首选项 would store it.
void TestQuitSignals::writeLogPreferences(const QString &logFolder)
{
    QVERIFY(QDir().mkpath(home->filePath(QStringLiteral("config/Zentiro"))));
    QSettings settings(home->filePath(QStringLiteral("config/Zentiro/zentiro.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("log/enabled"), true);
    settings.setValue(QStringLiteral("log/folder"), logFolder);
    settings.setValue(QStringLiteral("log/results"), true);
    settings.sync();
    QCOMPARE(settings.status(), QSettings::NoError);
}

// The program with a home of its own, no display and no session bus.
void TestQuitSignals::start(QProcess &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_MESSAGE_PATTERN"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZENTIRO_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
}

void TestQuitSignals::windowEnds_data()
{
    QTest::addColumn<int>("request");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestQuitSignals::windowEnds()
{
    QFETCH(int, request);
    ZENTIRO_REQUIRE_NETNS();

    const QString logFolder = home->filePath(QStringLiteral("log"));
    QVERIFY(QDir().mkpath(logFolder));
    writeLogPreferences(logFolder);
    QProcess program;
    start(program, {QStringLiteral("--start"), writeList()});
    const auto killProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    QByteArray errors;
    QDeadlineTimer deadline(startWaitMs);
    while (shownResults(errors).size() < resultsBeforeRequest && !deadline.hasExpired()
           && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        errors += program.readAllStandardError();
    }
    QVERIFY2(shownResults(errors).size() >= resultsBeforeRequest, errors.constData());

    const auto pid = pid_t(program.processId());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, request), 0);
    QVERIFY2(program.waitForFinished(endWaitMs), "still running after the request to end");
    errors += program.readAllStandardError();
    // As when the window is closed.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Every result the window showed is in the log file, and the debug
    // lines of the last ones were not lost either.
    const QStringList shown = shownResults(errors);
    QVERIFY(shown.size() >= resultsBeforeRequest);
    QCOMPARE(loggedResults(logFolder), shown);
}

void TestQuitSignals::serviceEndsCleanlyDespiteASecondRequest()
{
    ZENTIRO_REQUIRE_NETNS();
    const QString list = writeList();
    for (int round = 0; round < serviceRounds; ++round) {
        QProcess program;
        start(program, {QStringLiteral("--headless"), list});
        const auto killProgram = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished();
        });
        const auto pid = pid_t(program.processId());
        QVERIFY(pid > 0);
        // Before the program catches them, a request ends it as it would any
        // program; the test's begin once it does.
        QTRY_VERIFY_WITH_TIMEOUT(catches(pid, SIGTERM), startWaitMs);
        QCOMPARE(::kill(pid, SIGTERM), 0);
        // It stops catching requests as it ends: a second one then must not
        // cut that short. Never sent once it is reaped, when its number may
        // be another's.
        bool second = false;
        QDeadlineTimer deadline(endWaitMs);
        while (program.state() == QProcess::Running && !program.waitForFinished(0) && !deadline.hasExpired()) {
            if (!second && !catches(pid, SIGTERM))
                second = ::kill(pid, SIGTERM) == 0;
        }
        QVERIFY2(program.state() == QProcess::NotRunning, "still running after the request to end");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
}

// --store DIR: the service's results reach the store, and those still
// waiting when it is asked to end are written before it does.
void TestQuitSignals::serviceKeepsResultsInStore()
{
    ZENTIRO_REQUIRE_NETNS();
    QTemporaryDir storeFolder;
    QVERIFY(storeFolder.isValid());
    QProcess program;
    start(program, {QStringLiteral("--headless"), QStringLiteral("--store"), storeFolder.path(), writeList()});
    const auto killProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    const QString path = SampleStore::fileName(storeFolder.path());
    const auto storedOf = [&path](const QString &target) {
        SampleDatabase database;
        if (!QFile::exists(path) || !database.attach(path))
            return QVector<StoredSample>();
        return database.samples(target, 0, std::numeric_limits<qint64>::max() / 2);
    };
    QTRY_VERIFY_WITH_TIMEOUT(storedOf(targets.first()).size() >= resultsBeforeRequest, endWaitMs);
    const auto pid = pid_t(program.processId());
    QTRY_VERIFY_WITH_TIMEOUT(catches(pid, SIGTERM), startWaitMs);
    QCOMPARE(::kill(pid, SIGTERM), 0);
    QVERIFY2(program.waitForFinished(endWaitMs), "still running after the request to end");
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!program.readAllStandardError().contains("sample store"), "the store had trouble");

    SampleDatabase database;
    QString movedTo;
    QString error;
    QCOMPARE(database.open(path, &movedTo, &error), SampleDatabase::Opened::Ok);
    QCOMPARE(database.integrityCheck(), QStringLiteral("ok"));
    for (const QString &target : targets) {
        const QVector<StoredSample> stored = storedOf(target);
        QVERIFY2(stored.size() >= resultsBeforeRequest, qPrintable(target));
        QVERIFY(std::all_of(stored.begin(), stored.end(), [](const StoredSample &sample) { return !sample.lost(); }));
    }
}

void TestQuitSignals::lateRequestIgnored_data()
{
    windowEnds_data();
}

// In this process, so that the moment is certain: once the requests' catcher
// is gone the program is ending, and a request then is no longer fatal.
void TestQuitSignals::lateRequestIgnored()
{
    QFETCH(int, request);
    const auto restore = qScopeGuard([request] { std::signal(request, SIG_DFL); });
    {
        QuitSignals quit;
        QSignalSpy requested(&quit, &QuitSignals::quitRequested);
        QVERIFY(quit.install());
        QCOMPARE(::raise(request), 0);
        QTRY_COMPARE(requested.count(), 1);
    }
    // raise() returns once the signal was dealt with; its default action
    // would end this process here.
    QCOMPARE(::raise(request), 0);
}

QTEST_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
