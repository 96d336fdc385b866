// SPDX-License-Identifier: MIT
// Pictures of a history window and of the heat map for the README. The
// window lists the loopback /24 of the test namespace (add-all on lo's
// 127.1.2.3/24) and receives an hour of synthetic results through
// onPingResult; nothing is probed. Run it through tests/support/netns-run.sh
// (see tools/history-screenshots.sh).
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "benchsupport.h"
#include "history/heatmapview.h"
#include "history/heatmapwindow.h"
#include "history/historyviews.h"
#include "history/historywindow.h"
#include "support/mainwindowtestaccess.h"
#include "syntheticresults.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include <cstdio>

namespace {
bool save(QWidget &widget, const QString &path)
{
    QCoreApplication::processEvents();
    if (widget.grab().save(path))
        return true;
    std::fprintf(stderr, "history_screenshots: cannot write %s\n", qPrintable(path));
    return false;
}

// Points the mouse at a cell, as a user would, so the picture shows its description.
void hover(HeatMapView *view, int row, qint64 second)
{
    QMouseEvent move(QEvent::MouseMove, view->cellCentre(row, second), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zentiro_history_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    qInstallMessageHandler(quietHandler);

    MainWindow window;
    window.show();
    if (!chooseTestSubnet(window, "history_screenshots"))
        return 1;
    window.findChild<QPushButton *>(QStringLiteral("addAllTargetButton"))->click();

    HistoryViews *history = MainWindowTestAccess::history(window);
    // The hour ends on a whole minute of the present day, so the times look real.
    const qint64 endMs = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000;
    const qint64 startMs = endMs - qint64(SyntheticResults::hourSeconds) * 1000;
    qint64 clockMs = startMs;
    window.monitoringCore()->setClock([&clockMs] { return clockMs; });
    for (int second = 0; second < SyntheticResults::hourSeconds; ++second)
        SyntheticResults::feedSecond(window, clockMs, startMs, second);
    clockMs = endMs;

    HistoryWindow *shown = history->openHistory(SyntheticResults::address(49));
    shown->resize(820, 520);
    bool saved = save(*shown, folder.filePath(QStringLiteral("history-window.png")));
    shown->close();

    HeatMapWindow *heatMap = history->openHeatMap();
    // The whole map, larger than the offscreen screen the window fits itself to.
    heatMap->resize(heatMap->size() + heatMap->view()->size()
                    - heatMap->findChild<QScrollArea *>()->viewport()->size() + QSize(4, 4));
    QCoreApplication::processEvents();
    HeatMapView *view = heatMap->view();
    hover(view, 99, view->newestSecond() - 150);
    saved = save(*heatMap, folder.filePath(QStringLiteral("heatmap.png"))) && saved;
    return saved ? 0 : 1;
}
