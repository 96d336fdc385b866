// SPDX-License-Identifier: MIT
// The start: a plain one without arguments or preferences, the command
// line's list and --start, and the remembered list.
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "app/startoptions.h"
#include "app/startup.h"
#include "lists/listparser.h"
#include "lists/listreport.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"
#include "lists/targetlists.h"
#include "metrics/metricsserver.h"
#include "metrics/metricsstore.h"
#include "support/contextmenu.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/namedpipe.h"
#include "support/netns.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"
#include "targets/targettable.h"
#include "trace/outagetraceswitch.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {
// An upper bound, not a fixed delay: the waits that use it end as soon as the awaited text
// appears, so the full 20 seconds pass only when a test is failing.
constexpr int probeWaitMs = 20000;

// Lists files and folders at every depth, hidden ones included, with their paths. The order is
// whatever the iterator gives, so a result is meant to be compared with another listing of the
// same folder.
QStringList entriesIn(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// count distinct loopback addresses, one a line.
QByteArray loopbackLines(int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "127.1." + QByteArray::number(i / 256) + '.' + QByteArray::number(i % 256) + '\n';
    return bytes;
}

// A settings file as a person might keep it: comments, odd spacing, sections
// and keys the program does not know, a broken line and bytes that are no text.
QByteArray handKeptSettings(const QString &lastList)
{
    // Two results for different lists differ in the lastList line alone, which lets a test build
    // the bytes it expects after a change. The spaces in "openLastList = true" matter too:
    // settingsKeptAsWritten() searches for that exact line. The space after \x02 ends the hex
    // escape.
    return "; kept by hand\n"
           "[Unknown Section]\n"
           "colour   =   blue  \n"
           "this line is broken\n"
           "\n"
           "[lists]\n"
           "# the list of the lab\n"
           "openLastList = true\n"
           "lastList=" + QFile::encodeName(lastList) + "\n"
           "somethingElse=kept\n"
           "\xff\xfe\x01\x02 not text\r\n"
           "[other\n";
}
} // namespace

// QTest runs init() and cleanup() around every data row, so each row has its own empty home and
// its own window. A test writes its files into that home, calls prepare() to go through a start,
// then looks at the window and at the returned error text. Calling openWindow() again within a
// test stands for the next start, because the home and its settings file stay.
class TestStartUp : public WindowFixture
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void storeOption_data();
    void storeOption();
    void serviceOptions_data();
    void serviceOptions();

    void init();
    void cleanup();
    void plainStartTouchesNothing();
    void traceOutagesOption();
    void metricsEndpointInTheWindow_data();
    void metricsEndpointInTheWindow();
    void listAndStart();
    void unreadableList();
    void rememberedList();
    void commandLineList_data();
    void commandLineList();
    void fifoList_data();
    void fifoList();
    void settingsKeptAsWritten_data();
    void settingsKeptAsWritten();
    void theProgram_data();
    void theProgram();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);
    QString prepare(const QStringList &arguments);
    QString startCaption();

    // The environment points into this folder while a test runs, so it has to outlive the window:
    // cleanup() closes the window first and resets this afterwards.
    std::unique_ptr<QTemporaryDir> home;
};

void TestStartUp::options_data()
{
    // The outcome is folded into one string so that a row checks every field at once. "0 0 1 |a
    // b.txt| " means no help, no version, start, that list and no problems; the space after the
    // last bar stays even when no problem follows.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("parsed"); // help version start |list| problems

    QTest::newRow("nothing") << QStringList{"zentiro"} << "0 0 0 || ";
    QTest::newRow("a list") << QStringList{"zentiro", "home.txt"} << "0 0 0 |home.txt| ";
    QTest::newRow("start and a list")
        << QStringList{"zentiro", "--start", "a b.txt"} << "0 0 1 |a b.txt| ";
    QTest::newRow("help") << QStringList{"zentiro", "--help"} << "1 0 0 || ";
    QTest::newRow("short help") << QStringList{"zentiro", "-h"} << "1 0 0 || ";
    QTest::newRow("version") << QStringList{"zentiro", "--version"} << "0 1 0 || ";
    // An unknown option does not swallow the argument after it: list.txt is still taken as the
    // list. Problems come in the order of the arguments, joined by a semicolon in options().
    QTest::newRow("unknown options")
        << QStringList{"zentiro", "--bogus", "-x", "list.txt"}
        << "0 0 0 |list.txt| zentiro: unknown option --bogus ignored;"
           "zentiro: unknown option -x ignored";
    // The first list wins and the second is named as a problem, not silently dropped.
    QTest::newRow("two lists")
        << QStringList{"zentiro", "one.txt", "two.txt"}
        << "0 0 0 |one.txt| zentiro: one list at a time; two.txt ignored";
    // The first --start is the option and sets the flag. The second comes after -- and so is a
    // file name, though it is spelled the same.
    QTest::newRow("a list named like an option, after --")
        << QStringList{"zentiro", "--start", "--", "--start"} << "0 0 1 |--start| ";
    QTest::newRow("a dash alone is a file name") << QStringList{"zentiro", "-"} << "0 0 0 |-| ";
}

void TestStartUp::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, parsed);

    const StartOptions options = StartOptions::parse(arguments);
    // The list and the problems go into one arg() call, which fills both places in a single pass.
    // Chained calls would take a "%5" inside a file name for a placeholder.
    QCOMPARE(QStringLiteral("%1 %2 %3 |%4| %5")
                 .arg(int(options.help))
                 .arg(int(options.version))
                 .arg(int(options.start))
                 .arg(options.list, options.problems.join(QLatin1Char(';'))),
             parsed);
}

void TestStartUp::storeOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("parsed"); // |store| |list| problems
    QTest::newRow("none") << QStringList{"zentiro", "--headless", "lab.txt"} << "|| |lab.txt| ";
    // The folder is consumed as the option's value, so lab.txt, not /var/lib/zentiro, ends up as
    // the list.
    QTest::newRow("value apart")
        << QStringList{"zentiro", "--headless", "--store", "/var/lib/zentiro", "lab.txt"}
        << "|/var/lib/zentiro| |lab.txt| ";
    QTest::newRow("value joined") << QStringList{"zentiro", "--store=/srv/z", "lab.txt"} << "|/srv/z| |lab.txt| ";
    // With nothing after it the option is reported and the store stays empty; the list given
    // before it is unaffected.
    QTest::newRow("without a value") << QStringList{"zentiro", "lab.txt", "--store"}
                                     << "|| |lab.txt| zentiro: --store needs a folder; ignored";
}

void TestStartUp::storeOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, parsed);
    const StartOptions options = StartOptions::parse(arguments);
    QCOMPARE(QStringLiteral("|%1| |%2| %3").arg(options.store, options.list, options.problems.join(QLatin1Char(';'))),
             parsed);
}

void TestStartUp::serviceOptions_data()
{
    // The requested flag is kept apart from the address because an empty address alone is
    // ambiguous: "0 0 ||" was never asked for, "0 1 ||" was asked for without a value.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("parsed"); // headless metrics-requested |metrics listen| |list| problems

    QTest::newRow("neither") << QStringList{"zentiro", "lab.txt"} << "0 0 || |lab.txt| ";
    QTest::newRow("headless") << QStringList{"zentiro", "--headless", "lab.txt"} << "1 0 || |lab.txt| ";
    QTest::newRow("listen, value apart")
        << QStringList{"zentiro", "--headless", "--metrics-listen", "127.0.0.1:9469", "lab.txt"}
        << "1 1 |127.0.0.1:9469| |lab.txt| ";
    QTest::newRow("listen, value joined")
        << QStringList{"zentiro", "--metrics-listen=0.0.0.0:9100", "lab.txt"} << "0 1 |0.0.0.0:9100| |lab.txt| ";
    // Asked for without an address: the endpoint refuses it and says so.
    QTest::newRow("listen without a value")
        << QStringList{"zentiro", "lab.txt", "--metrics-listen"} << "0 1 || |lab.txt| ";
    QTest::newRow("listen with an empty value")
        << QStringList{"zentiro", "--metrics-listen=", "lab.txt"} << "0 1 || |lab.txt| ";
    // The empty argument counts as the option's value. Were it skipped, lab.txt would be taken for
    // the address and the list would be lost.
    QTest::newRow("listen with an empty value apart")
        << QStringList{"zentiro", "--metrics-listen", "", "lab.txt"} << "0 1 || |lab.txt| ";
    QTest::newRow("after --, a file name")
        << QStringList{"zentiro", "--", "--metrics-listen"} << "0 0 || |--metrics-listen| ";
    // An option name has to match whole. A mere prefix check would read this as --metrics-listen,
    // and the typing mistake would go untold.
    QTest::newRow("a longer unknown option")
        << QStringList{"zentiro", "--metrics-listener", "lab.txt"}
        << "0 0 || |lab.txt| zentiro: unknown option --metrics-listener ignored";
}

void TestStartUp::serviceOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, parsed);

    const StartOptions options = StartOptions::parse(arguments);
    QCOMPARE(QStringLiteral("%1 %2 |%3| |%4| %5")
                 .arg(int(options.headless))
                 .arg(int(options.metricsRequested))
                 .arg(options.metricsListen, options.list, options.problems.join(QLatin1Char(';'))),
             parsed);
}

void TestStartUp::init()
{
    // A fresh home: what a first start sees.
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    qputenv("HOME", QFile::encodeName(home->path()));
    // Set along with HOME because an XDG_CONFIG_HOME inherited from the tester's session would
    // take precedence over it. Both must be in place before the window opens, or it could read the
    // settings of the real user.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath(QStringLiteral("config"))));
    // Left hidden here: prepare() shows it after the start options have been applied.
    openWindow(Shown::No);
}

void TestStartUp::cleanup()
{
    // Boxes a test left open, such as the error box in fifoList(), go before the window does.
    // findChildren() returns a list of its own, so deleting a box does not disturb the loop.
    for (QMessageBox *box : window->findChildren<QMessageBox *>())
        delete box;
    closeWindow();
    home.reset();
}

// Returns the full path inside the temporary home, or a null string if the file could not be
// opened or written whole. The file is closed on return, so the program can read it at once.
QString TestStartUp::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(home->path()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Prepares and shows the window as main() does; what went to standard error.
QString TestStartUp::prepare(const QStringList &arguments)
{
    QString errors;
    {
        // The stream ends with this block, so nothing can still be held back in it when errors is
        // returned.
        QTextStream stream(&errors);
        // The program's name goes first because parse() takes the arguments as main() gets them;
        // callers pass just what follows it.
        StartUp::prepare(*window, StartOptions::parse(QStringList{"zentiro"} + arguments), stream);
    }
    window->show();
    // The marker takes the place of the error text, so a comparison in the caller fails and shows
    // the reason.
    if (!QTest::qWaitForWindowExposed(window.get()))
        return QStringLiteral("<window not shown>");
    TargetRows::settle();
    return errors;
}

// Tests read the running state from this caption: "开始" while nothing is probed, "停止" while probing
// runs.
QString TestStartUp::startCaption()
{
    return MainWindowTestAccess::form(*window)->startPingButton->text();
}

void TestStartUp::plainStartTouchesNothing()
{
    // Taken after init() has opened the window, so the comparison below covers what prepare() and
    // showing the window do to the home.
    const QStringList before = entriesIn(home->path());
    MessageCapture capture;
    QCOMPARE(prepare({}), QString());
    QCOMPARE(capture.lines(), QStringList());
    QCOMPARE(TargetRows::table(*window)->rowCount(), 0);
    QCOMPARE(startCaption(), QStringLiteral("开始"));
    QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
    QVERIFY(!window->targetLists()->settings().value(SettingKeys::openLastList));
    // The whole tree is compared, not just the settings file, so a stray cache, lock file or empty
    // folder fails the test as well.
    QCOMPARE(entriesIn(home->path()), before);
    QVERIFY(!QFile::exists(Settings::filePath()));
    // Port 0 means that no metrics endpoint is listening.
    QCOMPARE(window->monitoringCore()->listeningPort(), 0);
    // No route traces beyond the probes unless asked for.
    QVERIFY(!window->outageTraces()->tracer());
}

// --trace-outages with the window: targets going down are traced, though the
// preference stays unticked.
void TestStartUp::traceOutagesOption()
{
    QCOMPARE(prepare({QStringLiteral("--trace-outages")}), QString());
    QVERIFY(window->outageTraces()->tracer());
    // The option holds for this run and is not carried over into the stored preference.
    QVERIFY(!window->targetLists()->settings().value(SettingKeys::traceOutages));
}

void TestStartUp::metricsEndpointInTheWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("portTaken");
    // An empty text also means that the endpoint is expected to listen;
    // metricsEndpointInTheWindow() derives the expected port from it.
    QTest::addColumn<QString>("errors"); // standard error, whole

    const QString address = TestNetwork::listenAddress();
    const QString listen = QStringLiteral("--metrics-listen");
    QTest::newRow("a port") << QStringList{listen, address} << false << QString();
    QTest::newRow("a port taken")
        << QStringList{listen, address} << true
        << QStringLiteral("zentiro: metrics endpoint %1: Cannot listen on %1: the port is already in use\n")
               .arg(address);
    QTest::newRow("no port") << QStringList{listen, "127.0.0.1"} << false
                             << "zentiro: metrics endpoint 127.0.0.1: \"127.0.0.1\" is not ADDRESS:PORT, "
                                "e.g. 127.0.0.1:9469\n";
    QTest::newRow("port 0") << QStringList{listen, "127.0.0.1:0"} << false
                            << "zentiro: metrics endpoint 127.0.0.1:0: port 0 would listen on a random port "
                               "nobody is told of; give a port from 1 to 65535\n";
    // One text for two rows: the option parser gives the same result for an empty value and a
    // missing one, so the endpoint cannot tell them apart.
    const QString nothing = QStringLiteral("zentiro: metrics endpoint: no ADDRESS:PORT given, e.g. 127.0.0.1:9469\n");
    QTest::newRow("an empty value") << QStringList{listen, ""} << false << nothing;
    QTest::newRow("no value") << QStringList{listen} << false << nothing;
}

void TestStartUp::metricsEndpointInTheWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, portTaken);
    QFETCH(QString, errors);

    // A fixed port, free only in the test's own namespace.
    ZENTIRO_REQUIRE_NETNS();
    MetricsStore store;
    // Holds the port in the rows where it is taken. It is declared at function level so that it
    // keeps listening until the window has tried the same address.
    MetricsServer first(store);
    QString error;
    if (portTaken)
        QVERIFY2(first.listen(TestNetwork::listenAddress(), &error), qPrintable(error));
    MessageCapture capture;
    QCOMPARE(prepare(arguments), errors);
    // A refused endpoint leaves the port at 0, but the window must still come up: prepare() would
    // otherwise have returned its marker instead of the expected errors.
    QCOMPARE(window->monitoringCore()->listeningPort(), errors.isEmpty() ? TestNetwork::listenPort : 0);
    QCOMPARE(capture.lines(), QStringList());
}

void TestStartUp::listAndStart()
{
    ZENTIRO_REQUIRE_NETNS();
    const QString list = writeFile(QStringLiteral("lab.txt"),
                                   "127.1.2.10 first\n10.0.0.256\n127.1.2.11\n");
    MessageCapture capture;
    const QString errors = prepare({QStringLiteral("--start"), list});
    QCOMPARE(errors, QStringLiteral("zentiro: ") + list + QStringLiteral(": 1 行未载入：\n第 2 行“10.0.0.256”：")
                         + QStringLiteral("地址的某一段不是 0 到 255 的整数\n"));
    QCOMPARE(TargetRows::column(*window, TargetTable::Address),
             (QStringList{"127.1.2.10", "127.1.2.11"}));
    QCOMPARE(window->targetLists()->names().name(QStringLiteral("127.1.2.10")), QStringLiteral("first"));
    // Waited for, as probing need not have begun by the time prepare() returns.
    QTRY_COMPARE(startCaption(), QStringLiteral("停止"));
    // One worker for each loaded row; the refused line gets none.
    QCOMPARE(MainWindowTestAccess::workers(*window).size(), 2);
    // The rows are probed: their cells leave "N/A".
    QTRY_VERIFY_WITH_TIMEOUT(!TargetRows::latencyOf(*window, QStringLiteral("127.1.2.11")).startsWith("N/A"),
                             probeWaitMs);
    QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
    QTest::mouseClick(MainWindowTestAccess::form(*window)->startPingButton, Qt::LeftButton);
    // Compared without waiting: the click itself must bring the caption back.
    QCOMPARE(startCaption(), QStringLiteral("开始"));
}

void TestStartUp::unreadableList()
{
    // Never created, so that reading it fails.
    const QString missing = QDir(home->path()).filePath(QStringLiteral("missing.txt"));
    const QString errors = prepare({QStringLiteral("--bogus"), missing});
    const QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // The option problem comes before the list's error, so the order of the two lines is part of
    // the check.
    QCOMPARE(lines.at(0), QStringLiteral("zentiro: unknown option --bogus ignored"));
    // Just the beginning is compared, because the reason that follows the path is not fixed by
    // this test.
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("zentiro: 无法读取 ") + missing), qPrintable(lines.at(1)));
    QVERIFY(window->isVisible());
    QCOMPARE(TargetRows::table(*window)->rowCount(), 0);
    QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
}

void TestStartUp::rememberedList()
{
    const QString list = writeFile(QStringLiteral("lab.txt"), "10.0.0.2 two\n10.0.0.1\n");
    QCOMPARE(prepare({}), QString());
    window->targetLists()->openFile(list);
    QMenu *menu = ContextMenu::openAt(*window, -1, 0);
    QVERIFY(menu);
    QVERIFY(ContextMenu::choose(menu, QStringLiteral("rememberListAction")));
    // Choosing the action must write the file at once, without waiting for the window to close:
    // the next start has nothing else to go by.
    QVERIFY(QFile::exists(Settings::filePath()));

    // The next start opens it.
    openWindow(Shown::No);
    QCOMPARE(prepare({}), QString());
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), (QStringList{"10.0.0.2", "10.0.0.1"}));
    QCOMPARE(window->targetLists()->names().name(QStringLiteral("10.0.0.2")), QStringLiteral("two"));

    // A list on the command line goes first; a list saved is remembered.
    const QString other = writeFile(QStringLiteral("other.txt"), "10.0.0.9\n");
    openWindow(Shown::No);
    QCOMPARE(prepare({other}), QString());
    // The command line's list replaces the remembered one for this start; the two are not merged,
    // or three rows would appear.
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), QStringList{"10.0.0.9"});
    const QString saved = QDir(home->path()).filePath(QStringLiteral("saved.txt"));
    QVERIFY(window->targetLists()->saveFile(saved));
    openWindow(Shown::No);
    QCOMPARE(prepare({}), QString());
    QCOMPARE(TargetRows::column(*window, TargetTable::Address), QStringList{"10.0.0.9"});

    // Switched off, the next start is empty again.
    menu = ContextMenu::openAt(*window, -1, 0);
    QVERIFY(menu);
    // The same action switches the preference off again, as it is ticked by now.
    QVERIFY(ContextMenu::choose(menu, QStringLiteral("rememberListAction")));
    openWindow(Shown::No);
    QCOMPARE(prepare({}), QString());
    QCOMPARE(TargetRows::table(*window)->rowCount(), 0);
}

void TestStartUp::commandLineList_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<int>("rows");

    // The rows sit on both sides of each boundary that matters: 1024 is the most that loads
    // without a question, 1025 the fewest that asks, and one more than maxTargets is refused
    // outright without asking.
    QTest::newRow("1,024 lines: loaded") << 1024 << false << 1024;
    QTest::newRow("1,025 lines: asked first, all added") << 1025 << true << 1025;
    QTest::newRow("one past the limit: refused") << ListParser::maxTargets + 1 << false << 0;
}

void TestStartUp::commandLineList()
{
    QFETCH(int, count);
    QFETCH(bool, asks);
    QFETCH(int, rows);

    const QString list = writeFile(QStringLiteral("large.txt"), loopbackLines(count));
    const QString errors = prepare({list});
    // A row count of 0 marks the refused case, the one that writes a line to standard error.
    QCOMPARE(errors, rows > 0 ? QString() : ListReport::overLimitLine(list) + QLatin1Char('\n'));
    auto *question = window->findChild<QMessageBox *>(QStringLiteral("largeListQuestion"));
    QCOMPARE(question != nullptr, asks);
    if (asks) {
        // Nothing may be added before the user has answered, not even the first 1024.
        QCOMPARE(TargetRows::table(*window)->rowCount(), 0);
        auto *addAll = question->findChild<QPushButton *>(QStringLiteral("addAllButton"));
        QVERIFY(addAll);
        QTest::mouseClick(addAll, Qt::LeftButton);
        TargetRows::settle();
        QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
    }
    QCOMPARE(TargetRows::table(*window)->rowCount(), rows);
}

void TestStartUp::fifoList_data()
{
    QTest::addColumn<bool>("remembered");

    QTest::newRow("on the command line") << false;
    QTest::newRow("remembered") << true;
}

void TestStartUp::fifoList()
{
    QFETCH(bool, remembered);

    // Opening a named pipe for reading normally blocks until something opens it for writing, and
    // nothing does here. The program has to see what kind of file it is before opening it, or the
    // start would hang and the test with it.
    NamedPipe fifo(QDir(home->path()).filePath(QStringLiteral("lab.txt")));
    QVERIFY(fifo.isValid());
    const QString refusal = QStringLiteral("无法读取 %1：这不是普通文件（例如命名管道或设备），不是目标列表。").arg(fifo.path());
    if (remembered) {
        QVERIFY(QDir().mkpath(QFileInfo(Settings::filePath()).path()));
        QFile settings(Settings::filePath());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[lists]\nopenLastList=true\nlastList=" + QFile::encodeName(fifo.path()) + '\n');
        // Closed before the start, so that the bytes have left the buffer when the program reads
        // the file.
        settings.close();
        QCOMPARE(prepare({}), QString());
        // The same refusal takes a different way: for a remembered list it is a box and standard
        // error stays empty, for a list on the command line it is standard error and no box. The
        // box must not block, as prepare() has to return with it open.
        auto *error = window->findChild<QMessageBox *>(QStringLiteral("listErrorMessage"));
        QVERIFY(error);
        QCOMPARE(error->text(), refusal);
    } else {
        QCOMPARE(prepare({fifo.path()}), QStringLiteral("zentiro: ") + refusal + QLatin1Char('\n'));
        QVERIFY(window->findChildren<QMessageBox *>().isEmpty());
    }
    QVERIFY(window->isVisible());
    QCOMPARE(TargetRows::table(*window)->rowCount(), 0);
}

void TestStartUp::settingsKeptAsWritten_data()
{
    QTest::addColumn<bool>("anotherList");

    QTest::newRow("the remembered list on the command line") << false;
    QTest::newRow("another list on the command line") << true;
}

void TestStartUp::settingsKeptAsWritten()
{
    QFETCH(bool, anotherList);

    const QString stored = writeFile(QStringLiteral("lab.txt"), "10.0.0.1\n");
    const QString other = writeFile(QStringLiteral("other.txt"), "10.0.0.2\n");
    const QByteArray before = handKeptSettings(stored);
    QVERIFY(QDir().mkpath(QFileInfo(Settings::filePath()).path()));
    QFile settings(Settings::filePath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // The cast is there because QCOMPARE wants both sides of one type, and write() returns a
    // qint64.
    QCOMPARE(settings.write(before), qint64(before.size()));
    settings.close();
    // Opens the file anew at each call, so it reads from the start and sees what the program has
    // written since, even if the file was replaced by another of the same name. It is closed in
    // between to leave the program free to write.
    const auto contents = [&settings] {
        settings.open(QIODevice::ReadOnly);
        const QByteArray bytes = settings.readAll();
        settings.close();
        return bytes;
    };

    // Opening a list changes the one line that names it, and only if it names another.
    QCOMPARE(prepare({anotherList ? other : stored}), QString());
    // Naming the list that is already remembered must leave every byte alone; naming another swaps
    // the path in its line and nothing else.
    const QByteArray opened = anotherList ? handKeptSettings(other) : before;
    QCOMPARE(contents(), opened);

    // The user turns the preference off: its line alone changes.
    QMenu *menu = ContextMenu::openAt(*window, -1, 0);
    QVERIFY(menu);
    QVERIFY(ContextMenu::choose(menu, QStringLiteral("rememberListAction")));
    QByteArray off = opened;
    // The rewritten line loses the spaces around the equals sign, while the odd spacing, the
    // broken lines and the non-text bytes elsewhere must come through untouched.
    off.replace("openLastList = true\n", "openLastList=false\n");
    QCOMPARE(contents(), off);
}

void TestStartUp::theProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // on standard output, or a line on standard error
    QTest::addColumn<bool>("exits");

    QTest::newRow("version") << QStringList{"--version"} << "zentiro 0.0.0\n" << true;
    QTest::newRow("help") << QStringList{"--help"} << StartOptions::usage() << true;
    // LIST is a placeholder: the rows are built before init() has made the home of the row, so
    // theProgram() puts the real path in. This program keeps running, which is why exits is false.
    QTest::newRow("a list probed from the start, a bad option beside it")
        << QStringList{"--start", "-platform", "offscreen", "--bogus", "LIST"}
        << "Buffer for \"127.1.2.10\" :" << false;
}

void TestStartUp::theProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QFETCH(bool, exits);

    // The rows that print and exit send no probes, so they run without the private network.
    if (!exits)
        ZENTIRO_REQUIRE_NETNS();
    const QString list = writeFile(QStringLiteral("lab.txt"), "127.1.2.10 first\n");
    arguments.replaceInStrings(QStringLiteral("LIST"), list);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child inherits the temporary HOME set by init(), but not the platform chosen for the
    // tests. The probing row therefore depends on its own -platform argument, which shows that Qt
    // still gets to see it.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZENTIRO_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());
    if (exits) {
        QVERIFY(program.waitForFinished());
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), expected);
        return;
    }
    QByteArray errors;
    QDeadlineTimer deadline(probeWaitMs);
    // Ends on the first of three events: the text has come, the time is up, or the program has
    // gone. The last spares the full wait after an early crash.
    while (!errors.contains(expected.toUtf8()) && !deadline.hasExpired()
           && program.state() == QProcess::Running) {
        // This waits on standard output, the default read channel, while the text is expected on
        // standard error. The short limit makes the loop look there at least about five times a
        // second.
        program.waitForReadyRead(200);
        errors += program.readAllStandardError();
    }
    // The program would go on probing by itself. It is killed and waited for, so that it is gone
    // before cleanup() removes its home.
    program.kill();
    program.waitForFinished();
    QVERIFY2(errors.contains(expected.toUtf8()), errors.constData());
    // Qt's own option was taken by Qt; the unknown one is named, once.
    QCOMPARE(errors.count("zentiro: unknown option"), 1);
    QVERIFY(errors.contains("zentiro: unknown option --bogus ignored\n"));
}

// Creates a QApplication, which the widgets need, where a test without windows gets by with
// QTEST_GUILESS_MAIN.
QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
