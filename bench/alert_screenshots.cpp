// SPDX-License-Identifier: MIT
// Pictures of the event log, the preferences (the 提醒 page, and the
// 通知渠道 page with two channels and one open) and the tray icons for the
// README. A few named targets go down and come back through injected
// results, with a clock of its own; nothing is probed or sent.
//   QT_QPA_PLATFORM=offscreen zentiro_alert_screenshots OUTPUT_FOLDER
#include "alerts/alertcontrol.h"
#include "alerts/channels/channelstore.h"
#include "alerts/eventlogwindow.h"
#include "alerts/preferencesdialog.h"
#include "alerts/trayicon.h"
#include "app/mainwindow.h"
#include "app/toolkittranslation.h"
#include "core/monitoringcore.h"
#include "benchsupport.h"
#include "lists/targetlists.h"
#include "settings/settings.h"
#include "support/mainwindowtestaccess.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {
// Drives a real MainWindow through a scripted half hour of results and grabs its windows as PNG
// files. main() sets the order: the thread starter is replaced before the start button is clicked,
// and the clock before the first result is fed. feed() then steps that clock and injects results,
// and save() writes each picture once the widgets have caught up. A failed picture doesn't stop
// the later steps in main() but makes the exit status 1; a missing folder argument gives 2.
constexpr int lost = -1;

// Takes the place of the function that starts a worker's thread; by doing nothing it leaves the
// thread unstarted.
void neverCreated(QThread *)
{
}

bool save(QWidget &widget, const QString &path)
{
    // Lets queued updates and layout run first, so that the picture shows the current state.
    QCoreApplication::processEvents();
    // The file's suffix picks the image format. The folder must exist, as nothing here creates it.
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
        // Stepped once a round, so all targets of a round share one time. silent needs an entry
        // for each address, in the same order; an answering target gets 3 ms plus its index, so
        // the fourth shows 6 ms.
        clockMs += 1000;
        for (int index = 0; index < addresses.size(); ++index)
            MainWindowTestAccess::pingResult(window, addresses.at(index), silent.at(index) ? lost : 3 + index);
    }
}

QWidget *trayIcons()
{
    // Has no parent, so the caller owns it. The labels made below become its children when their
    // cell joins the row.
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

// Two channels as a team might keep them, in the picture's own file, read
// by the dialog and gone again before the event loop runs: no gathering can
// send to them.
bool writeChannels()
{
    ChannelConfig robot;
    robot.id = QStringLiteral("duty");
    robot.name = QStringLiteral("值班群");
    robot.kind = ChannelConfig::Kind::DingTalk;
    robot.url = QStringLiteral("https://oapi.dingtalk.com/robot/send?access_token=…");
    robot.secret = QStringLiteral("SEC0000000000000000");
    robot.changes = ChannelConfig::allChanges;
    ChannelConfig mail;
    mail.id = QStringLiteral("mail");
    mail.name = QStringLiteral("网络组邮件");
    mail.kind = ChannelConfig::Kind::Email;
    // One channel on and one off, so the list shows both states.
    mail.enabled = false;
    mail.smtpHost = QStringLiteral("smtp.example.com");
    mail.from = QStringLiteral("zentiro@example.com");
    mail.recipients = QStringList{QStringLiteral("noc@example.com")};
    QString error;
    if (ChannelStore::save(Settings::filePath(), {robot, mail}, &error))
        return true;
    std::fprintf(stderr, "alert_screenshots: %s\n", qPrintable(error));
    return false;
}

bool savePreferences(MainWindow &window, const QDir &folder)
{
    if (!writeChannels())
        return false;
    PreferencesDialog preferences(window.alertControl()->settings(), &window);
    // Has to come after the dialog's construction and before the first save(), which processes
    // events.
    if (!QFile::remove(Settings::filePath()))
        return false;
    auto *pages = preferences.findChild<QListWidget *>(QStringLiteral("preferencesPageList"));
    pages->setCurrentRow(1);
    preferences.show();
    bool saved = save(preferences, folder.filePath(QStringLiteral("preferences.png")));
    pages->setCurrentRow(2);
    auto *channels = preferences.findChild<QTreeWidget *>(QStringLiteral("channelList"));
    // The edit button clicked below works on the current channel, so one must be selected first.
    channels->setCurrentItem(channels->topLevelItem(0));
    // save() stands before saved in the condition, so an earlier failure doesn't skip this
    // picture.
    saved = save(preferences, folder.filePath(QStringLiteral("preferences-channels.png"))) && saved;
    preferences.findChild<QPushButton *>(QStringLiteral("editChannelButton"))->click();
    // Found only if the click has returned with the dialog still open as a descendant of the
    // preferences; a null here makes the result false.
    auto *edit = preferences.findChild<QDialog *>(QStringLiteral("channelEditDialog"));
    return edit && save(*edit, folder.filePath(QStringLiteral("channel-edit.png"))) && saved;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    ToolkitTranslation::install(application);
    // QApplication has already removed the options it knows, such as -platform, so argc counts
    // what is left.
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
    // Must come before the click, which starts the workers.
    MainWindowTestAccess::setWorkerThreadStarter(window, &neverCreated);
    MainWindowTestAccess::form(window)->startPingButton->click();
    // The current time cut to the whole minute, less an hour: at 14:37:25 it gives 13:37:00. The
    // rounds below add up to 1877 seconds, so the last result falls at 14:08:17, still in the
    // past.
    qint64 clockMs = QDateTime::currentMSecsSinceEpoch() / 60000 * 60000 - 3600 * 1000;
    // Captured by reference, so each step in feed() moves the core's time as well.
    window.monitoringCore()->setClock([&clockMs] { return clockMs; });
    feed(window, clockMs, addresses, 600, {false, false, false, false});
    feed(window, clockMs, addresses, 65, {false, true, false, false});
    feed(window, clockMs, addresses, 900, {false, false, false, false});
    feed(window, clockMs, addresses, 12, {false, false, true, true});
    feed(window, clockMs, addresses, 300, {false, false, false, true});

    EventLogWindow *events = window.alertControl()->openEvents();
    events->resize(820, 300);
    bool saved = save(*events, folder.filePath(QStringLiteral("event-log.png")));
    saved = savePreferences(window, folder) && saved;
    // Declared after the application, so the strip is destroyed before it, as Qt requires of
    // widgets.
    std::unique_ptr<QWidget> icons(trayIcons());
    icons->show();
    saved = save(*icons, folder.filePath(QStringLiteral("tray-icons.png"))) && saved;
    return saved ? 0 : 1;
}
