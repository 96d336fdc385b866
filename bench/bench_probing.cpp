// SPDX-License-Identifier: MIT
// Measures the real window's probing against loopback targets that an echo
// responder (a process of its own) answers: what it costs, how many results it
// brings and what they say, and how long the GUI thread is held by the heavy
// operations. Driven by tools/benchmark.py inside tests/support/netns-run.sh;
// it refuses to probe anywhere but 127.1.2.0/24 up to 127.1.5.0/24 inside
// that namespace.
//
//   zentiro_bench_probing probe TARGETS SECONDS [long]
//       TARGETS 1..255: hosts 127.1.2.1 up to 127.1.2.TARGETS, added with the
//       octet boxes, or all 255 at once with the add-all button; 1020: the
//       add-all button on 127.1.2.3, 127.1.3.3, 127.1.4.3 and 127.1.5.3 (which
//       the benchmark adds to lo)
//   zentiro_bench_probing gui SECONDS
//       the GUI-thread costs with 255 rows
//
// Prints "key value" lines, and "samples HOST LATENCY:COUNT..." per host,
// HOST counting on from 256 in each further /24 (127.1.3.1 is 257).
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "precisestallmeter.h"
#include "debuglines/debuglinewriter.h"
#include "support/interfacechoice.h"
#include "support/mainwindowtestaccess.h"
#include "support/processresources.h"
#include "targets/targettable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringView>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using ProcessResources::openFileCount;
using ProcessResources::threadCount;

namespace {

// The four /24s of the 1,020-target run, 127.1.2.0 up to 127.1.5.0.
constexpr int firstSubnet = 2;
constexpr int subnetCount = 4;
constexpr int hostsPerSubnet = 255;
constexpr int keysPerSubnet = 256;
const QString loopbackPrefix = QStringLiteral("127.1.");

// 127.1.S.H as (S - 2) * 256 + H; -1 for anything else.
int hostKey(QStringView address)
{
    if (!address.startsWith(loopbackPrefix))
        return -1;
    const QStringView rest = address.mid(loopbackPrefix.size());
    const int dot = rest.indexOf(QLatin1Char('.'));
    bool subnetOk = false;
    bool hostOk = false;
    const int subnet = rest.left(dot).toInt(&subnetOk);
    const int host = rest.mid(dot + 1).toInt(&hostOk);
    if (dot < 0 || !subnetOk || !hostOk || subnet < firstSubnet
        || subnet >= firstSubnet + subnetCount || host < 0 || host > 255)
        return -1;
    return (subnet - firstSubnet) * keysPerSubnet + host;
}

// Latency histogram per host, filled from the "Buffer for" lines as they come,
// so that a long run does not grow the benchmark's own memory. Indexed by host
// key: a map of a thousand hosts was a measurable part of the GUI thread's cost.
std::vector<std::map<int, long>> samples(subnetCount * keysPerSubnet);
long resultCount = 0;
std::map<QString, long> otherLines; // other debug lines, by their first words
bool counting = false;

// The program's own log writer, which every debug line also goes through:
// formatting and writing the lines is part of what probing costs.
QtMessageHandler programLog = nullptr;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg) {
        quietHandler(type, context, message);
        return;
    }
    programLog(type, context, message);
    if (!counting)
        return;
    static const QString bufferFor = QStringLiteral("Buffer for \"");
    if (message.startsWith(bufferFor)) {
        // Buffer for "127.1.S.H" : (L) -- one sample, the latest-sample mode.
        const int quote = message.indexOf(QLatin1Char('"'), bufferFor.size());
        const int open = message.indexOf(QLatin1Char('('), quote);
        const int close = message.indexOf(QLatin1Char(')'), open);
        bool latencyOk = false;
        const int host = hostKey(QStringView(message).mid(bufferFor.size(), quote - bufferFor.size()));
        const int latency = QStringView(message).mid(open + 1, close - open - 1).toInt(&latencyOk);
        if (quote > 0 && open > 0 && close > 0 && host >= 0 && latencyOk) {
            ++samples[host][latency];
            ++resultCount;
            return;
        }
    }
    // "Sendto failed for "127.1.2.255" : 13" and the like, counted by kind.
    const int quote = message.indexOf(QLatin1Char('"'));
    ++otherLines[(quote > 0 ? message.left(quote) : message).trimmed()];
}

void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double cpuSeconds(int who = RUSAGE_SELF)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
}

long peakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void report(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

bool insideNamespace()
{
    if (qgetenv("ZENTIRO_NETNS") != "1") {
        std::fprintf(stderr, "zentiro_bench_probing: refusing to probe outside the private network "
                             "namespace of tests/support/netns-run.sh\n");
        return false;
    }
    return true;
}

// Only ever rows of the benchmark's /24s: nothing else may be probed.
bool onlyLoopbackRows(MainWindowForm *form)
{
    for (const QString &address : TargetTable::addresses(form->pingResultArea)) {
        if (hostKey(address) < 0)
            return false;
    }
    return true;
}

// Each /24 with the add-all button, its address .3 picked on lo.
bool addSubnets(MainWindow &window, MainWindowForm *form)
{
    for (int subnet = firstSubnet; subnet < firstSubnet + subnetCount; ++subnet) {
        const QString local = loopbackPrefix + QString::number(subnet) + QStringLiteral(".3");
        if (!InterfaceChoice::choose(window, QStringLiteral("lo"), local)) {
            std::fprintf(stderr, "zentiro_bench_probing: lo has no %s\n", qPrintable(local));
            return false;
        }
        form->addAllTargetButton->click();
        drainEvents();
    }
    return true;
}

bool addTargets(MainWindow &window, MainWindowForm *form, int count)
{
    if (count == subnetCount * hostsPerSubnet) {
        if (!addSubnets(window, form))
            return false;
    } else if (count == 255) {
        form->addAllTargetButton->click();
    } else {
        for (int host = 1; host <= count; ++host) {
            form->targetIPPart4->setText(QString::number(host));
            form->addTargetButton->click();
        }
    }
    drainEvents();
    if (TargetTable::addresses(form->pingResultArea).size() != count || !onlyLoopbackRows(form)) {
        std::fprintf(stderr, "zentiro_bench_probing: the table does not hold the %d targets\n", count);
        return false;
    }
    return true;
}

struct Snapshot
{
    long rssKb;
    int threads;
    int fds;
};

Snapshot snapshot()
{
    return {statusKb("VmRSS"), threadCount(), openFileCount()};
}

void reportSnapshot(const char *when, const Snapshot &shot)
{
    std::printf("state %s rss_kb=%ld threads=%d fds=%d\n", when, shot.rssKb, shot.threads, shot.fds);
    std::fflush(stdout);
}

// Waits (bounded) until the worker threads have gone.
void waitForThreads(int baseline)
{
    QElapsedTimer clock;
    clock.start();
    while (threadCount() > baseline && clock.elapsed() < 10000) {
        drainEvents();
        QThread::msleep(5);
    }
    drainEvents();
}

// Probing again for a few seconds, then the time to close and destroy the
// window, threads included.
double closeWhileProbing(MainWindow *window, MainWindowForm *form, int baseThreads)
{
    form->startPingButton->click();
    runEventLoopFor(3000);
    QElapsedTimer clock;
    clock.start();
    window->close();
    delete window;
    waitForThreads(baseThreads);
    return clock.nsecsElapsed() / 1e6;
}

int probe(int targets, int seconds, bool longRun)
{
    auto *owned = new MainWindow;
    MainWindow &window = *owned;
    MainWindowForm *form = MainWindowTestAccess::form(window);
    window.show();
    drainEvents();
    if (!chooseTestSubnet(window, "zentiro_bench_probing") || !addTargets(window, form, targets))
        return 1;
    const int baseThreads = threadCount();
    const Snapshot before = snapshot();

    // Read at the end only: the workers' threads live from start to stop, and
    // sampling along the way would be the benchmark's cost, not the window's.
    int peakThreads = baseThreads;

    counting = true;
    const double cpuStart = cpuSeconds();
    const double guiCpuStart = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer clock;
    clock.start();
    form->startPingButton->click();
    if (longRun) {
        reportSnapshot("before", before);
        // Settled: every worker has its thread and has probed a few times.
        runEventLoopFor(10000);
        reportSnapshot("start", snapshot());
        runEventLoopFor(qMax(0, seconds * 1000 - 10000));
        reportSnapshot("end", snapshot());
    } else {
        runEventLoopFor(seconds * 1000);
    }
    peakThreads = qMax(peakThreads, threadCount());
    const double probingSeconds = clock.nsecsElapsed() / 1e9;
    QElapsedTimer stopClock;
    stopClock.start();
    form->startPingButton->click();
    const double stopMs = stopClock.nsecsElapsed() / 1e6;
    waitForThreads(baseThreads);
    const double stoppedMs = stopClock.nsecsElapsed() / 1e6;
    // Results queued before the stop still arrive and count.
    runEventLoopFor(100);
    const double cpu = cpuSeconds() - cpuStart;
    const double guiCpu = cpuSeconds(RUSAGE_THREAD) - guiCpuStart;
    counting = false;
    if (longRun) {
        // The cells and sample buffers stay; everything probing-related is gone.
        reportSnapshot("stopped", snapshot());
    }

    report("targets", targets);
    report("seconds", probingSeconds);
    report("cpu_seconds", cpu);
    report("gui_cpu_seconds", guiCpu);
    report("results", resultCount);
    report("peak_rss_kb", peakRssKb());
    report("peak_threads", peakThreads);
    report("base_threads", baseThreads);
    report("stop_ms", stopMs);
    report("stopped_ms", stoppedMs);
    report("close_ms", closeWhileProbing(owned, form, baseThreads));
    for (std::size_t host = 0; host < samples.size(); ++host) {
        if (samples[host].empty())
            continue;
        std::printf("samples %zu", host);
        for (const auto &value : samples[host])
            std::printf(" %d:%ld", value.first, value.second);
        std::printf("\n");
    }
    for (const auto &line : otherLines)
        std::printf("other %ld %s\n", line.second, qPrintable(line.first));
    std::fflush(stdout);
    return 0;
}

// Times one GUI-thread operation together with the events it causes.
template<typename Operation>
double timed(Operation operation)
{
    QElapsedTimer clock;
    clock.start();
    operation();
    drainEvents();
    return clock.nsecsElapsed() / 1e6;
}

int gui(int seconds)
{
    auto *window = new MainWindow;
    MainWindowForm *form = MainWindowTestAccess::form(*window);
    window->show();
    drainEvents();
    if (!chooseTestSubnet(*window, "zentiro_bench_probing"))
        return 1;
    const int baseThreads = threadCount();

    report("gui_add_all_ms", timed([&] { form->addAllTargetButton->click(); }));
    if (TargetTable::addresses(form->pingResultArea).size() != 255 || !onlyLoopbackRows(form))
        return 1;
    // The pin button of row 200, scrolled into view as a user would reach it.
    form->pingResultArea->scrollToItem(form->pingResultArea->item(200, 0));
    drainEvents();
    auto *pin = qobject_cast<QPushButton *>(
        form->pingResultArea->cellWidget(200, TargetTable::PinToTop));
    if (!pin)
        return 1;
    report("gui_pin_ms", timed([&] { pin->click(); }));

    report("gui_start_ms", timed([&] { form->startPingButton->click(); }));
    PreciseStallMeter stalls;
    stalls.start();
    runEventLoopFor(seconds * 1000);
    report("gui_longest_stall_ms", stalls.stop());
    report("gui_stop_ms", timed([&] { form->startPingButton->click(); }));
    waitForThreads(baseThreads);

    form->startPingButton->click();
    runEventLoopFor(3000);
    report("gui_close_ms", timed([&] {
               window->close();
               delete window;
           }));
    waitForThreads(baseThreads);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessAsked();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // As the program writes its lines to the standard error, onto /dev/null.
    const int discard = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    DebugLineWriter log([discard](const char *text, std::size_t size) {
        return ::write(discard, text, size) == ssize_t(size);
    });
    log.installAsMessageHandler();
    programLog = qInstallMessageHandler(messageHandler);
    if (!insideNamespace())
        return 2;

    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    bool ok = false;
    if (mode == QLatin1String("probe") && arguments.size() >= 4) {
        const int targets = arguments.at(2).toInt(&ok);
        const int seconds = arguments.at(3).toInt();
        const bool counted = (targets >= 1 && targets <= 255) || targets == subnetCount * hostsPerSubnet;
        if (ok && counted && seconds > 0)
            return probe(targets, seconds, arguments.value(4) == QLatin1String("long"));
    } else if (mode == QLatin1String("gui") && arguments.size() >= 3) {
        const int seconds = arguments.at(2).toInt(&ok);
        if (ok && seconds > 0)
            return gui(seconds);
    }
    std::fprintf(stderr, "usage: zentiro_bench_probing probe TARGETS SECONDS [long] | gui SECONDS\n");
    return 2;
}
