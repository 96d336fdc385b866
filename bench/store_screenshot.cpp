// SPDX-License-Identifier: MIT
// A picture of a history window over 7 days for the README: a temporary
// store is filled with a synthetic week of one target (a reply every 10 s,
// slow evenings, two outages) and the window reads it as it would any
// other. Nothing is probed. Usage: zentiro_store_screenshot OUTPUT.png
#include "history/historywindow.h"
#include "history/latencychart.h"
#include "store/samplestore.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTime>

#include <cstdio>

namespace {
constexpr qint64 secondMs = 1000;
constexpr qint64 minuteMs = 60 * secondMs;
constexpr qint64 hourMs = 60 * minuteMs;
constexpr qint64 dayMs = 24 * hourMs;
constexpr qint64 stepMs = 10 * secondMs;
constexpr int waitMs = 30000;
const QString target = QStringLiteral("192.0.2.10");

struct Outage
{
    qint64 fromMs; // before the end
    qint64 lengthMs;
};
// A long one in the small hours five days back, a short one two days back.
const Outage outages[] = {{5 * dayMs - 3 * hourMs, 40 * minuteMs}, {2 * dayMs + 9 * hourMs, 12 * minuteMs}};

bool down(qint64 beforeEndMs)
{
    for (const Outage &outage : outages) {
        if (beforeEndMs <= outage.fromMs && beforeEndMs > outage.fromMs - outage.lengthMs)
            return true;
    }
    return false;
}

// A LAN round trip of about 0.4 ms, slow from 19:00 to 23:00 local time
// when the household streams, and now and then a lost reply.
qint64 roundTrip(QRandomGenerator &random, qint64 timeMs, qint64 endMs)
{
    if (down(endMs - timeMs) || random.generateDouble() < 0.002)
        return -1;
    const int hour = QDateTime::fromMSecsSinceEpoch(timeMs).time().hour();
    const bool evening = hour >= 19 && hour < 23;
    const qint64 base = evening ? 6000 + random.bounded(9000) : 350 + random.bounded(150);
    return base + (random.generateDouble() < 0.01 ? random.bounded(20000) : 0);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zentiro_store_screenshot OUTPUT.png\n");
        return 2;
    }
    QTemporaryDir folder;
    // The week ends on a whole minute of the present day, so the times look real.
    const qint64 endMs = QDateTime::currentMSecsSinceEpoch() / minuteMs * minuteMs;
    QString file;
    {
        SampleStore store({folder.path()});
        store.start();
        QRandomGenerator random(7);
        for (qint64 time = endMs - 7 * dayMs; time < endMs; time += stepMs)
            store.add(target, time, roundTrip(random, time, endMs));
        if (!store.flush()) {
            std::fprintf(stderr, "zentiro_store_screenshot: cannot write the store\n");
            return 1;
        }
        file = store.path();
    }

    HistoryWindow window(target);
    window.setStoreFile(file);
    window.showHistory(nullptr, endMs);
    window.resize(860, 560);
    window.show();
    auto *box = window.findChild<QComboBox *>(QStringLiteral("rangeComboBox"));
    box->setCurrentIndex(box->findText(QStringLiteral("7 天")));
    auto *chart = window.findChild<LatencyChart *>(QStringLiteral("latencyChart"));
    QElapsedTimer waited;
    waited.start();
    while (chart->bands().isEmpty() && waited.elapsed() < waitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    const QString output = QString::fromLocal8Bit(argv[1]);
    if (chart->bands().isEmpty() || !window.grab().save(output)) {
        std::fprintf(stderr, "zentiro_store_screenshot: cannot write %s\n", qPrintable(output));
        return 1;
    }
    return 0;
}
