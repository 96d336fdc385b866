// SPDX-License-Identifier: MIT
// Targets written as host names in bulk: how long the GUI thread stands
// still while they are listed, looked up and probed, in the window and in
// the program without one. Driven by tools/benchmark.sh --names inside
// tests/support/netns-hosts-run.sh, whose hosts file names host-I.lan.
//
//   zentiro_bench_names window NAMES     NAMES pasted into the window
//   zentiro_bench_names headless LIST NAMES   the list file of NAMES names,
//                                        loaded by the core
//
// Prints "key value" lines: the synchronous listing in ms, the time until
// every name had an address, and the longest stall of the event loop while
// that happened and in the first seconds of probing.
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "core/monitoringcore.h"
#include "core/nameresolver.h"
#include "lists/targetlists.h"
#include "precisestallmeter.h"
#include "support/mainwindowtestaccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

#include <sys/resource.h>

namespace {

constexpr int resolveLimitMs = 120000;
constexpr int probingMs = 5000;

void report(const char *key, double value)
{
    std::printf("%s %.3f\n", key, value);
    std::fflush(stdout);
}

template<typename Operation>
double timedMs(Operation operation)
{
    QElapsedTimer clock;
    clock.start();
    operation();
    return clock.nsecsElapsed() / 1e6;
}

// CPU time of the calling thread.
double threadCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void runFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Runs the event loop until every target has an address, measuring stalls.
bool awaitAddresses(const NameResolver &resolver, const QStringList &targets)
{
    const auto allResolved = [&] {
        for (const QString &target : targets) {
            if (!resolver.isResolved(target))
                return false;
        }
        return true;
    };
    PreciseStallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuMs();
    stalls.start();
    while (!allResolved() && clock.elapsed() < resolveLimitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    report("resolved_ms", clock.nsecsElapsed() / 1e6);
    report("resolving_longest_stall_ms", stalls.stop());
    report("resolving_longest_busy_ms", stalls.longestBusyMs());
    report("resolving_gui_cpu_ms", threadCpuMs() - cpuStart);
    return allResolved();
}

void reportProbingStall(const std::function<void()> &start)
{
    report("start_ms", timedMs(start));
    PreciseStallMeter stalls;
    stalls.start();
    runFor(probingMs);
    report("probing_longest_stall_ms", stalls.stop());
    report("probing_longest_busy_ms", stalls.longestBusyMs());
}

QStringList names(int count)
{
    QStringList targets;
    for (int i = 0; i < count; ++i)
        targets.append(QStringLiteral("host-%1.lan").arg(i));
    return targets;
}

int window(int count)
{
    MainWindow window;
    window.show();
    drainEvents();
    const QStringList targets = names(count);
    report("list_ms", timedMs([&] { window.targetLists()->pasteText(targets.join(QLatin1Char('\n'))); }));
    if (!awaitAddresses(window.monitoringCore()->names(), targets))
        return 1;
    reportProbingStall([&] { MainWindowTestAccess::form(window)->startPingButton->click(); });
    MainWindowTestAccess::form(window)->startPingButton->click();
    return 0;
}

int headless(const QString &list, int count)
{
    MonitoringCore core;
    QString errorText;
    QTextStream errors(&errorText);
    bool loaded = false;
    report("list_ms", timedMs([&] { loaded = core.load(list, errors); }));
    if (!loaded || !awaitAddresses(core.names(), names(count)))
        return 1;
    reportProbingStall([&] { core.startProbing(); });
    core.stopProbing();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessAsked();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qInstallMessageHandler(quietHandler);
    if (qgetenv("ZENTIRO_NETNS") != "1") {
        std::fprintf(stderr, "zentiro_bench_names: refusing to run outside the namespace of "
                             "tests/support/netns-hosts-run.sh\n");
        return 2;
    }
    const QStringList arguments = QCoreApplication::arguments();
    bool ok = false;
    const int count = arguments.value(arguments.size() - 1).toInt(&ok);
    if (arguments.value(1) == QLatin1String("window") && ok && count > 0)
        return window(count);
    if (arguments.value(1) == QLatin1String("headless") && arguments.size() == 4 && ok && count > 0)
        return headless(arguments.at(2), count);
    std::fprintf(stderr, "usage: zentiro_bench_names window NAMES | headless LIST NAMES\n");
    return 2;
}
