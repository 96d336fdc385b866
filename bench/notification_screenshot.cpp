// SPDX-License-Identifier: MIT
// A picture of one of Zentiro's desktop notifications for the README, as a
// Linux desktop draws it: the program runs on an X display that has a tray
// and a notification service on its session bus (tools/notification-
// screenshot.sh starts them). A few named loopback targets go down and one
// comes back through injected results, with a clock of its own; nothing is
// probed. The notification goes out by the window's own path, and the
// picture is the screen's region given, once the service has drawn it.
//   QT_QPA_PLATFORM=xcb zentiro_notification_screenshot OUTPUT.png WIDTHxHEIGHT+X+Y
#include "alerts/alertcontrol.h"
#include "alerts/desktopnotifier.h"
#include "app/mainwindow.h"
#include "core/monitoringcore.h"
#include "benchsupport.h"
#include "lists/targetlists.h"
#include "support/mainwindowtestaccess.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>

#include <cstdio>
#include <iterator>

namespace {
constexpr int lost = -1;
// Generous: the desktop's programs start beside this one on a busy machine.
constexpr int waitLimitMs = 30000;
// Two pictures this far apart that match mean the service has drawn.
constexpr int settleMs = 300;
const QString notificationService = QStringLiteral("org.freedesktop.Notifications");
const char *const program = "zentiro_notification_screenshot";

struct Target
{
    const char *address;
    const char *name;
};

const Target targets[] = {
    {"127.1.2.1", "网关"},
    {"127.1.2.7", "打印机"},
    {"127.1.2.20", "摄像头-东门"},
    {"127.1.2.21", "摄像头-西门"},
    {"127.1.2.30", "NAS"},
};
constexpr int printer = 1;
constexpr int eastCamera = 2;
constexpr int westCamera = 3;

void neverCreated(QThread *)
{
}

bool fail(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(message));
    return false;
}

bool parseRegion(const QString &text, QRect *region)
{
    static const QRegularExpression geometry(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"));
    const QRegularExpressionMatch match = geometry.match(text);
    if (!match.hasMatch())
        return false;
    *region = QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(),
                    match.captured(2).toInt());
    return !region->isEmpty();
}

// The tray and the notification service, as the desktop's session has them.
bool desktopReady()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
    return daemon && daemon->isServiceRegistered(notificationService).value();
}

QImage grabRegion(const QRect &region)
{
    // Window 0 is the root window: the screen as it is shown, other programs' windows included.
    return QGuiApplication::primaryScreen()
            ->grabWindow(0, region.x(), region.y(), region.width(), region.height())
            .toImage();
}

// Seconds of results: one per target and second, lost for the targets given.
void feed(MainWindow &window, qint64 &clockMs, int seconds, const QList<int> &silent)
{
    for (int second = 0; second < seconds; ++second) {
        clockMs += 1000;
        for (int index = 0; index < int(std::size(targets)); ++index) {
            const QString address = QString::fromLatin1(targets[index].address);
            MainWindowTestAccess::pingResult(window, address, silent.contains(index) ? lost : 2 + index);
        }
    }
}

void listTargets(MainWindow &window)
{
    QStringList addresses;
    for (const Target &target : targets)
        addresses.append(QString::fromLatin1(target.address));
    window.targetLists()->pasteText(addresses.join(QLatin1Char('\n')));
    TargetNames &names = window.targetLists()->names();
    for (const Target &target : targets)
        names.setName(QString::fromLatin1(target.address), QString::fromUtf8(target.name));
}

// The printer is off from the start (told in the tray and the event log, not
// notified); it comes back just as both cameras drop, so that one notification
// tells of both.
void injectOutages(MainWindow &window, qint64 &clockMs)
{
    feed(window, clockMs, 150, {printer});
    feed(window, clockMs, 1, {printer, eastCamera, westCamera});
    feed(window, clockMs, 2 + int(AlertGatherer::quietMs / 1000), {eastCamera, westCamera});
}

// Waits until the region differs from before and holds still.
bool waitForDrawing(const QRect &region, const QImage &before, QImage *drawn)
{
    QElapsedTimer timer;
    timer.start();
    QImage previous;
    while (timer.elapsed() < waitLimitMs) {
        QTest::qWait(settleMs);
        const QImage now = grabRegion(region);
        if (now != before && now == previous) {
            *drawn = now;
            return true;
        }
        previous = now;
    }
    return false;
}

bool savePicture(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit())
        return true;
    return fail(QStringLiteral("cannot write %1").arg(path));
}

bool takePicture(MainWindow &window, const QRect &region, const QString &output)
{
    AlertControl *alerts = window.alertControl();
    QImage before;
    bool notified = false;
    // Ends the connection with this function.
    QObject scope;
    QObject::connect(alerts, &AlertControl::notified, &scope, [&] {
        before = grabRegion(region);
        notified = true;
    });
    qint64 clockMs = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000 - 3600 * 1000;
    window.monitoringCore()->setClock([&clockMs] { return clockMs; });
    injectOutages(window, clockMs);

    const bool answered = QTest::qWaitFor(
            [&] { return notified && alerts->desktopNotifier() && alerts->desktopNotifier()->pending() == 0; },
            waitLimitMs);
    if (!answered)
        return fail(QStringLiteral("no notification went out to the service"));
    QImage drawn;
    if (!waitForDrawing(region, before, &drawn))
        return fail(QStringLiteral("the screen did not show the notification"));
    return savePicture(drawn, output);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QRect region;
    if (argc < 3 || !parseRegion(QString::fromLatin1(argv[2]), &region)) {
        std::fprintf(stderr, "usage: %s OUTPUT.png WIDTHxHEIGHT+X+Y\n", program);
        return 2;
    }
    // Never a notification on the user's own desktop.
    if (qEnvironmentVariable("ZENTIRO_DBUS_SESSION") != QLatin1String("private")) {
        fail(QStringLiteral("refusing to run outside a private session bus (tests/support/dbus-session-run.sh)"));
        return 2;
    }
    qInstallMessageHandler(quietHandler);
    if (!QTest::qWaitFor(desktopReady, waitLimitMs)) {
        fail(QStringLiteral("no tray or no %1 on the session bus").arg(notificationService));
        return 1;
    }

    MainWindow window;
    // Below the picture's region, as the window is not part of it.
    window.move(0, region.bottom() + 1);
    window.show();
    listTargets(window);
    MainWindowTestAccess::setWorkerThreadStarter(window, &neverCreated);
    MainWindowTestAccess::form(window)->startPingButton->click();
    return takePicture(window, region, QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
