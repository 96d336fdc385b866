// SPDX-License-Identifier: MIT
// What a trace window costs at 30 hops, over the straight chain of 29 routers
// that tests/support/route-chain.sh --routers 29 builds (tools/bench-trace.sh):
//   - the window's thread's longest stall while the window opens, finds the
//     path and fills its rows, and afterwards, from a 1 ms timer's lateness,
//     and the most CPU that thread used between two of its ticks: on a busy
//     machine a stall may be another process's turn, the CPU is our own;
//   - the process's CPU with the window open, as % of one core, against the
//     main window alone over the same time (no 1 ms timer then).
// With "plain" it opens a plain QWidget of the same size instead, measured
// the same way: what the toolkit's own first show of a window costs here.
//   route-chain.sh --routers 29 zentiro_bench_trace [SECONDS] [window|plain]
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "precisestallmeter.h"
#include "trace/tracesession.h"
#include "trace/tracewindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTableWidget>
#include <QTimer>
#include <QtEndian>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

const char *const target = "198.51.100.118";
constexpr int expectedHops = 30;
constexpr int defaultSeconds = 60;
constexpr int tickMs = 1;
// The opening: until every hop has its row and the next rounds were shown.
constexpr int openingRounds = 3;
constexpr int openingLimitMs = 120000;
constexpr int baselineSeconds = 10;
constexpr int plainWidth = 1000;
constexpr int plainHeight = 600;

// The longest gap between the 1 ms timer's ticks less the tick, and the most
// CPU the thread used within one gap.
void printStall(const char *phase, PreciseStallMeter &meter)
{
    const double stallMs = meter.stop() - tickMs;
    std::printf("%s_longest_stall_ms %.1f\n%s_most_busy_ms %.1f\n", phase, stallMs, phase,
                meter.longestBusyMs());
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs until done() or the limit; false at the limit.
template<typename Done>
bool runUntil(Done done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        runFor(tickMs);
    }
    return true;
}

// CPU of the whole process over the seconds, as % of one core.
double cpuPercent(int seconds)
{
    const double before = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    runFor(seconds * 1000);
    return 100.0 * (processCpuSeconds() - before) / (double(clock.elapsed()) / 1000.0);
}

QWidget *openTrace(QWidget *owner)
{
    const std::uint32_t address = qToBigEndian(QHostAddress(QString::fromLatin1(target)).toIPv4Address());
    auto *window = new TraceWindow(address, owner);
    window->show();
    return window;
}

QWidget *openPlain(QWidget *owner)
{
    auto *window = new QWidget(owner, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(plainWidth, plainHeight);
    window->show();
    return window;
}

int plain(QWidget &owner)
{
    PreciseStallMeter stall(tickMs);
    stall.start();
    QTimer::singleShot(0, &owner, [&owner] { openPlain(&owner); });
    runFor(3000);
    printStall("plain_first_show", stall);
    return 0;
}

int traced(QWidget &owner, int seconds)
{
    const double baseline = cpuPercent(baselineSeconds);
    std::printf("main_window_alone_cpu_percent %.3f\n", baseline);

    PreciseStallMeter stall(tickMs);
    stall.start();
    TraceWindow *window = nullptr;
    QTimer::singleShot(0, &owner, [&owner, &window] { window = static_cast<TraceWindow *>(openTrace(&owner)); });
    const bool found = runUntil(
        [&window] {
            return window && window->session().path().targetReached()
                && window->session().rounds() >= openingRounds;
        },
        openingLimitMs);
    const double openingStallMs = stall.stop() - tickMs;
    const double openingBusyMs = stall.longestBusyMs();
    if (!found) {
        std::fprintf(stderr, "zentiro_bench_trace: %s not reached; run it through "
                             "tests/support/route-chain.sh --routers 29\n", target);
        return 1;
    }
    const int hops = window->session().path().path().size();
    std::printf("hops %d\n", hops);
    std::printf("opening_longest_stall_ms %.1f\nopening_most_busy_ms %.1f\n", openingStallMs, openingBusyMs);

    stall.start();
    runFor(seconds * 1000 / 4);
    printStall("open", stall);

    const double open = cpuPercent(seconds);
    std::printf("trace_window_cpu_percent %.3f\n", open);
    std::printf("trace_window_added_cpu_percent %.3f\n", open - baseline);

    stall.start();
    window->close();
    runFor(1000);
    printStall("closing", stall);
    return hops == expectedHops ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenUnlessAsked();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qInstallMessageHandler(quietHandler);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : defaultSeconds;
    const bool plainWindow = argc > 2 && qstrcmp(argv[2], "plain") == 0;

    MainWindow owner;
    owner.show();
    drainEvents();
    runFor(1000);
    return plainWindow ? plain(owner) : traced(owner, seconds > 0 ? seconds : defaultSeconds);
}
