// SPDX-License-Identifier: MIT
// Pictures of the event log, the preferences and the tray icons for the
// README. A few named targets go down and come back through injected
// results, with a clock of its own; nothing is probed.
//   QT_QPA_PLATFORM=offscreen zentiro_alert_screenshots OUTPUT_FOLDER
#include "alerts/alertcontrol.h"
#include "alerts/eventlogwindow.h"
#include "alerts/preferencesdialog.h"
#include "alerts/trayicon.h"
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "benchsupport.h"
#include "lists/targetlists.h"
#include "support/mainwindowtestaccess.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {
constexpr int lost = -1;

void neverCreated(QThread *)
{
}

bool save(QWidget &widget, const QString &path)
{
    QCoreApplication::processEvents();
    if (widget.grab().save(path))
        return true;
    std::fprintf(stderr, "alert_screenshots: cannot write %s\n", qPrintable(path));
    return false;
}

// Seconds of results: one per target and second, lost where the plan says so.
void feed(MainWindow &window, qint64 &clockMs, const QStringList &addresses, int seconds,
          const QList<bool> &silent)
{
    for (int second = 0; second < seconds; ++second) {
        clockMs += 1000;
        for (int index = 0; index < addresses.size(); ++index)
            MainWindowTestAccess::pingResult(window, addresses.at(index), silent.at(index) ? lost : 3 + index);
    }
}

QWidget *trayIcons()
{
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    const QList<QPair<TrayIcon::Shade, QString>> shades = {
        {TrayIcon::Shade::Idle, QStringLiteral("未在探测")},
        {TrayIcon::Shade::Up, QStringLiteral("全部正常")},
        {TrayIcon::Shade::Degraded, QStringLiteral("丢包/延迟高")},
        {TrayIcon::Shade::Down, QStringLiteral("有目标中断")},
    };
    for (const auto &shade : shades) {
        auto *cell = new QVBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(TrayIcon::iconOf(shade.first).pixmap(32, 32));
        icon->setAlignment(Qt::AlignCenter);
        cell->addWidget(icon);
        auto *caption = new QLabel(shade.second);
        caption->setAlignment(Qt::AlignCenter);
        cell->addWidget(caption);
        row->addLayout(cell);
    }
    return strip;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: zentiro_alert_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    qInstallMessageHandler(quietHandler);

    MainWindow window;
    window.show();
    const QStringList addresses = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.7"),
                                   QStringLiteral("10.0.0.20"), QStringLiteral("10.0.0.21")};
    window.targetLists()->pasteText(addresses.join(QLatin1Char('\n')));
    TargetNames &names = window.targetLists()->names();
    names.setName(addresses.at(0), QStringLiteral("网关"));
    names.setName(addresses.at(1), QStringLiteral("打印机"));
    names.setName(addresses.at(2), QStringLiteral("摄像头-东门"));
    MainWindowTestAccess::setWorkerThreadStarter(window, &neverCreated);
    MainWindowTestAccess::form(window)->startPingButton->click();
    qint64 clockMs = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000 - 3600 * 1000;
    window.monitoringCore()->setClock([&clockMs] { return clockMs; });
    feed(window, clockMs, addresses, 600, {false, false, false, false});
    feed(window, clockMs, addresses, 65, {false, true, false, false});
    feed(window, clockMs, addresses, 900, {false, false, false, false});
    feed(window, clockMs, addresses, 12, {false, false, true, true});
    feed(window, clockMs, addresses, 300, {false, false, false, true});

    EventLogWindow *events = window.alertControl()->openEvents();
    events->resize(820, 300);
    bool saved = save(*events, folder.filePath(QStringLiteral("event-log.png")));
    PreferencesDialog preferences(window.alertControl()->settings(), &window);
    preferences.show();
    saved = save(preferences, folder.filePath(QStringLiteral("preferences.png"))) && saved;
    std::unique_ptr<QWidget> icons(trayIcons());
    icons->show();
    saved = save(*icons, folder.filePath(QStringLiteral("tray-icons.png"))) && saved;
    return saved ? 0 : 1;
}
