// SPDX-License-Identifier: MIT
// What watching the targets costs the GUI thread: results of 255 targets
// with the states tracked or not, with a log line of every result or not, all 255
// going down and coming back at once, and the event log's memory.
//   sh tests/support/netns-run.sh build-bench/bench/zentiro_bench_alerts [rounds]
// No worker starts (the system "refuses" their threads): the results are
// posted to the window's event queue, as the workers' queued signals are.
#include "alerts/alertcontrol.h"
#include "alerts/eventlog.h"
#include "metrics/metricsstore.h"
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "benchsupport.h"
#include "lists/targetlists.h"
#include "settings/settingkeys.h"
#include "support/mainwindowtestaccess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int targets = 255;
constexpr int lost = -1;

void neverCreated(QThread *)
{
}

QStringList addresses()
{
    QStringList list;
    for (int host = 1; host <= targets; ++host)
        list.append(QStringLiteral("127.1.2.%1").arg(host));
    return list;
}

std::unique_ptr<MainWindow> probingWindow(const QStringList &list)
{
    auto window = std::make_unique<MainWindow>();
    window->show();
    window->targetLists()->pasteText(list.join(QLatin1Char('\n')));
    MainWindowTestAccess::setWorkerThreadStarter(*window, &neverCreated);
    MainWindowTestAccess::form(*window)->startPingButton->click();
    drainEvents();
    return window;
}

// Milliseconds for one round: a result of every target, delivered through the
// event queue as the workers' queued signals deliver them, and the events it caused.
double round(MainWindow &window, const QStringList &list, int latency)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &address : list)
        QMetaObject::invokeMethod(&window, "onPingResult", Qt::QueuedConnection, Q_ARG(QString, address),
                                  Q_ARG(int, latency));
    drainEvents();
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Rounds without and with what costs is measured, in turn, so that both see
// the same machine.
void perResult(MainWindow &window, const QStringList &list, int rounds, const char *label,
               const std::function<void(bool)> &costing)
{
    std::vector<double> without;
    std::vector<double> with;
    for (int run = 0; run < rounds; ++run) {
        costing(false);
        without.push_back(round(window, list, 3 + run % 5));
        costing(true);
        with.push_back(round(window, list, 3 + run % 5));
    }
    const double base = median(without);
    const double costed = median(with);
    std::printf("%-48s %8.3f us/result without, %8.3f with: %+5.1f %%\n", label, base * 1000 / targets,
                costed * 1000 / targets, (costed / base - 1) * 100);
}

// The states and the metrics' counts, against none of it.
void statesTracked(MainWindow &window, const QStringList &list, int rounds)
{
    std::unique_ptr<MonitoringCore::Pause> paused;
    perResult(window, list, rounds, "states tracked, metrics counted (255 targets)", [&](bool on) {
        paused.reset(on ? nullptr : new MonitoringCore::Pause(*window.monitoringCore()));
    });
}

// A log line of every result, against the states alone.
void resultsLogged(MainWindow &window, const QStringList &list, int rounds, const QString &folder)
{
    SettingChanges logging;
    logging.set(SettingKeys::logEnabled, true).set(SettingKeys::logFolder, folder);
    perResult(window, list, rounds, "a log line of every result, over the states", [&](bool on) {
        logging.set(SettingKeys::logResults, on);
        window.alertControl()->settings().apply(logging);
    });
}

// Waits for the gathered notifications to go out; false after ten seconds.
bool awaitNotifications(const QSignalSpy &notified, int count)
{
    QElapsedTimer waited;
    waited.start();
    while (notified.count() < count && waited.elapsed() < 10000)
        QTest::qWait(10);
    return notified.count() >= count;
}

void allDownAndBack(MainWindow &window, const QStringList &list)
{
    QSignalSpy notified(window.alertControl(), &AlertControl::notified);
    double longest = round(window, list, 4);
    // Three lost rounds take all down; after the notification, one answer brings all back.
    for (int latency : {lost, lost, lost})
        longest = std::max(longest, round(window, list, latency));
    awaitNotifications(notified, 1);
    longest = std::max(longest, round(window, list, 4));
    awaitNotifications(notified, 2);
    QTest::qWait(3000);
    std::printf("255 down, then back: %d notifications (\"%s\", \"%s\"); longest round of 255 results %.1f ms\n",
                int(notified.count()), qPrintable(notified.value(0).value(0).toString().left(24)),
                qPrintable(notified.value(1).value(0).toString().left(24)), longest);
}

// A scrape's text at 255 targets with a full histogram each.
void scrape(MainWindow &window)
{
    std::vector<double> times;
    QByteArray body;
    for (int run = 0; run < 21; ++run) {
        QElapsedTimer timer;
        timer.start();
        body = window.monitoringCore()->metrics().exposition();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("a scrape's text at 255 targets: %.2f ms (median of 21), %d bytes\n", median(times),
                int(body.size()));
}

void eventLogMemory(const QStringList &list)
{
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    auto log = std::make_unique<EventLog>();
    for (int index = 0; index < EventLog::defaultCapacity; ++index) {
        StateEvent event;
        event.timeMs = 1700000000000 + index;
        event.address = list.at(index % list.size());
        event.from = State::Up;
        event.to = State::Down;
        log->add(event);
    }
    const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
    std::printf("event log of %d events: %.1f MB (%zu bytes per StateEvent)\n", log->size(),
                double(after - before) / (1024.0 * 1024.0), sizeof(StateEvent));
}
} // namespace

int main(int argc, char *argv[])
{
    // The settings it changes go to a folder of its own, not the user's
    // preferences, and no earlier run's settings come in.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication application(argc, argv);
    qInstallMessageHandler(quietHandler);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 41;
    const QStringList list = addresses();
    QTemporaryDir folder;

    auto window = probingWindow(list);
    statesTracked(*window, list, rounds);
    resultsLogged(*window, list, rounds, folder.path());
    scrape(*window);
    window.reset();

    window = probingWindow(list);
    allDownAndBack(*window, list);
    window.reset();
    eventLogMemory(list);
    return 0;
}
