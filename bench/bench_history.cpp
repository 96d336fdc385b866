// SPDX-License-Identifier: MIT
// What the sample histories cost the window, measured before and after in the
// same run: GUI-thread CPU per result with 255 targets, memory after an hour,
// and the time to open and repaint a history window and the heat map. The
// results are synthetic and go through MainWindow::onPingResult; nothing is
// probed. "Before" is the window with its history paused, which is the path
// of a result without histories. Run it through tests/support/netns-run.sh
// (lo's 127.1.2.3/24 gives the 255 rows):
//   sh tests/support/netns-run.sh build-bench/bench/zentiro_bench_history [blocks]
// Times on a busy machine scatter; instruction counts do not. Under callgrind,
//   ... valgrind --tool=callgrind --collect-atstart=no
//       --toggle-collect='*roundWith*' build-bench/bench/zentiro_bench_history instructions
// counts the instructions of each variant's rounds in the functions
// roundWithoutHistories, roundWithHistories and roundWithWindows (see
// tools/bench-history.sh).
#include "app/mainwindow.h"
#include "benchsupport.h"
#include "core/monitoringcore.h"
#include "history/heatmapview.h"
#include "history/heatmapwindow.h"
#include "history/historyviews.h"
#include "history/historywindow.h"
#include "history/latencychart.h"
#include "support/mainwindowtestaccess.h"
#include "syntheticresults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace {

// With the default 15 blocks, measureCpu collects 15 * 20 = 300 values per variant;
// countInstructions runs a single set of 20.
constexpr int roundsPerBlock = 20;
// Odd, so that the median is a single middle value: index 7 of the 15 sorted times.
constexpr int timedRuns = 15;
const int watchedHost = 49;

// The clock advances only while the calling thread is on a CPU, so waiting and other threads' work
// stay out. Both readings of a difference must therefore come from the GUI thread.
double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Counts bytes handed out, not free space malloc keeps, so it can fall while the RSS stays where
// it was.
double heapMegabytes()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes give 100.0. A
// file that does not open, or has too few fields, gives 0.
double rssMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
}

// Carries no unit of its own: microseconds from measureCpu, milliseconds from the view timings.
struct Figures
{
    double median;
    double max;
};

// Sorts its own copy, so the caller's order stays. An even count takes the upper of the two middle
// values, index 150 of 300. The list must not be empty, since both the index and back() need an
// element.
Figures summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

// Counts the paints of one widget, to be sure a timing includes one.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints and the timing includes that work.
        return false;
    }
};

// Drives the window through made-up seconds of results on a clock of its own. The second counter
// runs on through feed, round and tickTime, so whatever one measurement feeds is the state the
// next one starts from.
class Bench
{
public:
    explicit Bench(MainWindow &window)
        : window(window), history(MainWindowTestAccess::history(window))
    {
        // The lambda keeps a pointer to this object, so it must stay in place, neither moved nor
        // copied away, while the core reads the clock.
        window.monitoringCore()->setClock([this] { return clockMs; });
    }

    // Without events, whatever the results queue is left waiting, and the caller has to drain it
    // before measuring anything.
    void feed(int seconds, bool withEvents)
    {
        for (int i = 0; i < seconds; ++i) {
            SyntheticResults::feedSecond(window, clockMs, startMs, second++);
            if (withEvents)
                drainEvents();
        }
    }

    // GUI-thread CPU of one second of results for all 255 targets and the
    // events they cause, per result.
    double round(bool refreshWindows)
    {
        // The drain lies inside the measured span because part of a result's cost may only come
        // when its events are handled. 5100 µs for the 255 results would be reported as 20 per
        // result.
        const double before = threadCpuMicroseconds();
        SyntheticResults::feedSecond(window, clockMs, startMs, second++);
        if (refreshWindows)
            history->refresh();
        drainEvents();
        return (threadCpuMicroseconds() - before) / SyntheticResults::hosts;
    }

    // Times from the call of open until the first paint of the widget that painted picks out of
    // the opened window. Each run closes the window again, so the next one does not start with it
    // showing.
    Figures openTime(const std::function<QWidget *()> &open, const std::function<QWidget *(QWidget *)> &painted)
    {
        std::vector<double> times;
        for (int run = 0; run < timedRuns; ++run) {
            // Events left from earlier work are handled before the timer starts, so they are not
            // charged to the opening.
            drainEvents();
            PaintCounter counter;
            QElapsedTimer timer;
            timer.start();
            QWidget *shown = open();
            painted(shown)->installEventFilter(&counter);
            // The limit of 50 passes ends the wait if no paint ever comes. Such a run still goes
            // into the times, with the message below as the sign that its figure lacks a paint.
            for (int pass = 0; pass < 50 && counter.paints == 0; ++pass)
                QCoreApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
            if (counter.paints == 0)
                std::fprintf(stderr, "bench_history: no paint seen while opening\n");
            shown->close();
            drainEvents();
        }
        return summarise(times);
    }

    // repaint() paints before it returns, so no event loop pass is needed, but it does nothing on
    // a hidden widget: the window must be open already.
    static Figures repaintTime(QWidget *widget)
    {
        std::vector<double> times;
        for (int run = 0; run < timedRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            widget->repaint();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        return summarise(times);
    }

    // The new second is fed and drained before the timer starts; only the refresh and the events
    // it causes are timed.
    Figures tickTime()
    {
        std::vector<double> times;
        for (int run = 0; run < timedRuns; ++run) {
            feed(1, true);
            QElapsedTimer timer;
            timer.start();
            history->refresh();
            drainEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
        return summarise(times);
    }

    MainWindow &window;
    HistoryViews *history;
    // Must stay declared before clockMs, which is initialised from it. A fixed start gives every
    // run the same times.
    const qint64 startMs = 1709265600000;
    qint64 clockMs = startMs;
    int second = 0;
};

bool addLoopbackSubnet(MainWindow &window)
{
    if (!chooseTestSubnet(window, "bench_history"))
        return false;
    // The figures per result divide by SyntheticResults::hosts, so any other number of rows makes
    // the set-up fail instead of giving wrong averages.
    window.findChild<QPushButton *>(QStringLiteral("addAllTargetButton"))->click();
    return window.findChild<QTableWidget *>(QStringLiteral("pingResultArea"))->rowCount()
        == SyntheticResults::hosts;
}

// Gives one row for the three-column tables. The name is inserted first, so it must not contain %2
// or %3 itself, or the figures would land in it.
QString line(const QString &name, const Figures &figures)
{
    return QStringLiteral("| %1 | %2 | %3 |\n")
        .arg(name)
        .arg(figures.median, 0, 'f', 2)
        .arg(figures.max, 0, 'f', 2);
}

// One round of each variant, apart for callgrind to count.
Q_NEVER_INLINE double roundWithoutHistories(Bench &bench)
{
    // Lives until the round has returned its value, so the drain inside the round also runs while
    // paused.
    const MonitoringCore::Pause today(*bench.window.monitoringCore());
    return bench.round(false);
}

Q_NEVER_INLINE double roundWithHistories(Bench &bench)
{
    return bench.round(false);
}

// The caller opens the history window and the heat map first; this function only adds the refresh
// to the round.
Q_NEVER_INLINE double roundWithWindows(Bench &bench)
{
    return bench.round(true);
}

// Today's window in its steady state, ten more minutes of it, then an hour
// with histories.
void measureMemory(Bench &bench, QTextStream &out)
{
    // Declared outside the block because the table is written after the pause has ended.
    double heapToday = 0, rssToday = 0, heapTodayLater = 0, rssTodayLater = 0;
    {
        const MonitoringCore::Pause today(*bench.window.monitoringCore());
        // The first minute lets the window settle. The ten further minutes show how much memory
        // moves without histories, as a yardstick for the last row.
        bench.feed(60, true);
        heapToday = heapMegabytes();
        rssToday = rssMegabytes();
        bench.feed(600, true);
        heapTodayLater = heapMegabytes();
        rssTodayLater = rssMegabytes();
    }
    // The pause ended with the block above, so this hour is recorded. The later measurements rely
    // on the histories it fills.
    bench.feed(SyntheticResults::hourSeconds, true);
    const TargetHistories &histories = bench.history->histories();
    out << QStringLiteral("| Memory (MB) | heap in use | RSS |\n|---|---:|---:|\n"
                          "| today's window, steady state | %1 | %2 |\n"
                          "| ten minutes later, no histories | %3 | %4 |\n"
                          "| after an hour with histories | %5 | %6 |\n"
                          "\nThe histories' samples: %7 MB for %8 targets.\n")
               .arg(heapToday, 0, 'f', 1).arg(rssToday, 0, 'f', 1)
               .arg(heapTodayLater, 0, 'f', 1).arg(rssTodayLater, 0, 'f', 1)
               .arg(heapMegabytes(), 0, 'f', 1).arg(rssMegabytes(), 0, 'f', 1)
               .arg(double(histories.bytesUsed()) / (1024.0 * 1024.0), 0, 'f', 2)
               .arg(histories.size());
    out.flush();
}

// The variants interleaved block by block, so that a busy machine weighs on
// all of them alike.
void measureCpu(Bench &bench, int blocks, QTextStream &out)
{
    HistoryViews *history = bench.history;
    std::vector<double> before, after, withWindows;
    for (int block = 0; block < blocks; ++block) {
        for (int r = 0; r < roundsPerBlock; ++r) {
            before.push_back(roundWithoutHistories(bench));
            after.push_back(roundWithHistories(bench));
        }
        // Opened anew in each block and closed at its end, so the rounds without windows in the
        // next block are not burdened by them.
        HistoryWindow *shown = history->openHistory(SyntheticResults::address(watchedHost));
        HeatMapWindow *heatMap = history->openHeatMap();
        // Keeps the cost of opening and first painting out of the first measured round.
        drainEvents();
        for (int r = 0; r < roundsPerBlock; ++r)
            withWindows.push_back(bench.round(true));
        shown->close();
        heatMap->close();
        drainEvents();
    }
    // The recording alone, into histories that hold an hour.
    std::vector<double> recording;
    // Calls the core directly, past the window, and with the clock standing still. Latencies run
    // from 0 to 6, host 255 giving 3. Events are not drained here, so handling any that are queued
    // is not part of the figure.
    for (int r = 0; r < blocks * roundsPerBlock; ++r) {
        const double start = threadCpuMicroseconds();
        for (int host = 1; host <= SyntheticResults::hosts; ++host)
            bench.window.monitoringCore()->result(SyntheticResults::address(host), host % 7);
        recording.push_back((threadCpuMicroseconds() - start) / SyntheticResults::hosts);
    }
    const Figures cpuBefore = summarise(before);
    const Figures cpuAfter = summarise(after);
    const Figures cpuWindows = summarise(withWindows);
    out << QStringLiteral("\n| GUI-thread CPU per result, 255 targets (µs) | median | max |\n|---|---:|---:|\n");
    out << line(QStringLiteral("before: no histories"), cpuBefore);
    out << line(QStringLiteral("after: histories recorded"), cpuAfter);
    out << line(QStringLiteral("after, a history window and the heat map open"), cpuWindows);
    out << line(QStringLiteral("the recording call alone (with the address text built)"), summarise(recording));
    // A median of 12 against 15 reads as 25.0 %.
    out << QStringLiteral("\nMedians against before: %1 % with histories, %2 % with the two windows open.\n")
               .arg(100.0 * (cpuAfter.median / cpuBefore.median - 1.0), 0, 'f', 1)
               .arg(100.0 * (cpuWindows.median / cpuBefore.median - 1.0), 0, 'f', 1);
    out.flush();
}

// grab() renders the whole widget into a pixmap, including what is scrolled out of sight, whereas
// repaint() covers only the visible part.
Figures measureWholeMap(HeatMapView *view)
{
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        view->grab();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return summarise(times);
}

// Prints no costs itself: callgrind counts inside the three round functions, and their return
// values are dropped.
void countInstructions(Bench &bench, QTextStream &out)
{
    bench.feed(SyntheticResults::hourSeconds, false);
    // Has to come before the first round, or the backlog of the whole hour would be handled, and
    // counted, inside roundWithoutHistories.
    drainEvents();
    for (int r = 0; r < roundsPerBlock; ++r) {
        roundWithoutHistories(bench);
        roundWithHistories(bench);
    }
    // Opened only after the first two variants are done, so their counts hold no work for these
    // windows.
    bench.history->openHistory(SyntheticResults::address(watchedHost));
    bench.history->openHeatMap();
    drainEvents();
    for (int r = 0; r < roundsPerBlock; ++r)
        roundWithWindows(bench);
    // The totals to divide by: 20 rounds of 255 results are 5100 results per variant.
    out << QStringLiteral("%1 rounds of %2 results per variant\n")
               .arg(roundsPerBlock)
               .arg(SyntheticResults::hosts);
}

// Opening and repainting with 255 targets and a full hour.
void measureViews(Bench &bench, QTextStream &out)
{
    HistoryViews *history = bench.history;
    const QString watched = SyntheticResults::address(watchedHost);
    out << QStringLiteral("\n| 255 targets, a full hour (ms) | median | max |\n|---|---:|---:|\n");
    out << line(QStringLiteral("open a history window"),
                bench.openTime([&] { return history->openHistory(watched); },
                               [](QWidget *shown) { return shown->findChild<LatencyChart *>(); }));
    out << line(QStringLiteral("open the heat map (10 minutes)"),
                bench.openTime([&] { return history->openHeatMap(); },
                               [](QWidget *shown) { return shown->findChild<HeatMapView *>(); }));

    // openTime closed what it opened, so both windows are opened again and stay open for the rows
    // that follow.
    HistoryWindow *shown = history->openHistory(watched);
    HeatMapWindow *heatMap = history->openHeatMap();
    drainEvents();
    auto *chart = shown->findChild<LatencyChart *>();
    out << line(QStringLiteral("repaint the chart, 10 minutes"), Bench::repaintTime(chart));
    shown->findChild<QComboBox *>(QStringLiteral("rangeComboBox"))->setCurrentIndex(2);
    out << line(QStringLiteral("repaint the chart, 1 hour"), Bench::repaintTime(chart));
    HeatMapView *view = heatMap->view();
    out << line(QStringLiteral("repaint the heat map in sight, 10 minutes"), Bench::repaintTime(view));
    out << line(QStringLiteral("each second's update of both, 10 minutes"), bench.tickTime());

    // Measured once, as only the first switch changes the range; its row therefore leaves the max
    // column empty.
    QElapsedTimer switching;
    switching.start();
    heatMap->findChild<QComboBox *>(QStringLiteral("heatMapRangeComboBox"))->setCurrentIndex(3);
    drainEvents();
    // Read before the next rows are measured, though printed last, so their time does not count.
    const double switchHour = switching.nsecsElapsed() / 1e6;
    out << line(QStringLiteral("repaint the heat map in sight, 60 minutes"), Bench::repaintTime(view));
    out << line(QStringLiteral("paint the whole heat map, 60 minutes"), measureWholeMap(view));
    out << line(QStringLiteral("each second's update of both, 1 hour and 60 minutes"), bench.tickTime());
    out << QStringLiteral("| switch the heat map to 60 minutes | %1 | |\n").arg(switchHour, 0, 'f', 2);
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede the QApplication, which picks its platform plugin while it is constructed.
    useOffscreenUnlessAsked();
    QApplication application(argc, argv);
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool instructions = argument == QLatin1String("instructions");
    // Text that is no number converts to 0 and, like a negative count, becomes 1, so measureCpu
    // has values to summarise.
    const int blocks = argument.isEmpty() || instructions ? 15 : qMax(1, argument.toInt());
    qInstallMessageHandler(quietHandler);
    QTextStream out(stdout);

    MainWindow window;
    window.show();
    drainEvents();
    if (!addLoopbackSubnet(window))
        return 1;
    Bench bench(window);
    if (instructions) {
        countInstructions(bench, out);
        return 0;
    }
    // The order matters: the memory baseline needs a window that has not yet recorded its hour,
    // and the two measurements after it need the histories that hour leaves behind.
    measureMemory(bench, out);
    measureCpu(bench, blocks, out);
    measureViews(bench, out);
    return 0;
}
