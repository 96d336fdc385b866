// SPDX-License-Identifier: MIT
// Desktop notifications, over a private session bus (support/dbus-session-run.sh)
// to a recording notification service that sits in this process on a bus
// connection of its own.
#include "alerts/desktopnotifier.h"
#include "support/messagecapture.h"
#include "support/notificationservice.h"
#include "support/sessionbuspause.h"
#include "support/stallmeter.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Upper bounds for a round trip over the bus, not expectations.
const int busTimeout = 20000;
// The slow service sits on each call this long.
const int slowReply = 5000;
const int tickInterval = 50;
// Far fewer than fit into the slow reply.
const int ticksWhileHeld = 10;
// The daemon stays stopped this long: past the bus thread's questions to
// the daemon, short of a notification's time-out.
const int hungMs = 4000;
const int notificationsWhileHung = 4;
// The daemon goes on by itself after this, so that a window stuck on the bus
// comes back and the test fails rather than hangs.
const int hungLimitMs = 3 * hungMs;
// What the window may stand still for at most; a blocking call stood 25 s.
const int stallLimitMs = 1000;
// Closing the window waits about a second for the bus thread.
const int closeLimitMs = 5000;
const QString defaultAction = QStringLiteral("default");
const QString summary = QStringLiteral("10.0.0.1 不可达");
const QString body = QStringLiteral("core switch: no reply since 12:00:01");
} // namespace

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void notificationReachesTheService_data();
    void notificationReachesTheService();
    void clickOnANotification_data();
    void clickOnANotification();
    void availability_data();
    void availability();
    void stoppedServiceFailsOnce();
    void slowServiceHoldsNothingUp();
    void hungBusHoldsNothingUp_data();
    void hungBusHoldsNothingUp();
    void closedWhileBusHung();

private:
    // Sends a notification and waits for the service's answer: its id, or 0.
    // What the service sent before that answer has arrived by then too.
    uint notifyAndWait();

    // Sends a notification as the window does: to the service if there is one.
    void notifyAsWindow(const QString &text);
    QStringList shownSummaries() const;

    std::unique_ptr<NotificationService> service;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<SessionBusPause> pause;
};

void TestDesktopNotifier::initTestCase()
{
    // Never the desktop's own bus: the test takes the notification service's name.
    QVERIFY2(qEnvironmentVariable("ZENTIRO_DBUS_SESSION") == QLatin1String("private"),
             "run through tests/support/dbus-session-run.sh");
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestDesktopNotifier::init()
{
    service = std::make_unique<NotificationService>();
    QVERIFY(service->start());
    notifier = std::make_unique<DesktopNotifier>();
}

void TestDesktopNotifier::cleanup()
{
    // The bus goes on even after a failed check.
    pause.reset();
    notifier.reset();
    service.reset();
}

uint TestDesktopNotifier::notifyAndWait()
{
    const int before = int(service->notifications().size());
    notifier->notify(summary, body, false, false);
    if (!QTest::qWaitFor([this] { return notifier->pending() == 0; }, busTimeout))
        return 0;
    return service->notifications().size() > before ? service->notifications().last().id : 0;
}

void TestDesktopNotifier::notifyAsWindow(const QString &text)
{
    if (notifier->available())
        notifier->notify(text, body, false, true);
}

QStringList TestDesktopNotifier::shownSummaries() const
{
    QStringList summaries;
    for (const NotificationService::Notification &shown : service->notifications())
        summaries.append(shown.summary);
    return summaries;
}

void TestDesktopNotifier::notificationReachesTheService_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("urgent");
    QTest::addColumn<QVariantMap>("hints");

    const QString entry = QStringLiteral("org.example.zentiro");
    const QVariant normal = QVariant::fromValue(uchar(1));
    const QVariant critical = QVariant::fromValue(uchar(2));
    const QString warning = QStringLiteral("dialog-warning");
    QTest::newRow("back, quiet") << false << false
        << QVariantMap{{"desktop-entry", entry}, {"urgency", normal}};
    QTest::newRow("back, with sound") << true << false
        << QVariantMap{{"desktop-entry", entry}, {"urgency", normal}, {"sound-name", warning}};
    QTest::newRow("down, quiet") << false << true
        << QVariantMap{{"desktop-entry", entry}, {"urgency", critical}};
    QTest::newRow("down, with sound") << true << true
        << QVariantMap{{"desktop-entry", entry}, {"urgency", critical}, {"sound-name", warning}};
}

void TestDesktopNotifier::notificationReachesTheService()
{
    QFETCH(bool, sound);
    QFETCH(bool, urgent);
    QFETCH(QVariantMap, hints);

    notifier->notify(summary, body, sound, urgent);
    QTRY_COMPARE_WITH_TIMEOUT(service->notifications().size(), 1, busTimeout);

    const NotificationService::Notification &shown = service->notifications().first();
    // From the program's own connection, through the bus.
    QCOMPARE(shown.sender, QDBusConnection::sessionBus().baseService());
    QCOMPARE(shown.appName, QStringLiteral("Zentiro"));
    QCOMPARE(shown.replacesId, 0u);
    QCOMPARE(shown.appIcon, QStringLiteral("zentiro"));
    QCOMPARE(shown.summary, summary);
    QCOMPARE(shown.body, body);
    QCOMPARE(shown.actions, QStringList({defaultAction, QStringLiteral("显示窗口")}));
    QCOMPARE(shown.expireTimeout, -1);
    QCOMPARE(shown.hints.keys(), hints.keys());
    for (auto hint = hints.cbegin(); hint != hints.cend(); ++hint) {
        const QVariant received = shown.hints.value(hint.key());
        QCOMPARE(received.userType(), hint.value().userType());
        QCOMPARE(received, hint.value());
    }
}

void TestDesktopNotifier::clickOnANotification_data()
{
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("actionKey");
    QTest::addColumn<int>("activations");

    QTest::newRow("click on ours") << true << defaultAction << 1;
    QTest::newRow("click on another program's") << false << defaultAction << 0;
    QTest::newRow("another action on ours") << true << QStringLiteral("dismiss") << 0;
}

void TestDesktopNotifier::clickOnANotification()
{
    QFETCH(bool, ours);
    QFETCH(QString, actionKey);
    QFETCH(int, activations);

    const uint id = notifyAndWait();
    QVERIFY(id != 0);
    QSignalSpy activated(notifier.get(), &DesktopNotifier::activated);

    // The service numbers every program's notifications alike.
    QVERIFY(service->invokeAction(ours ? id : id + 1, actionKey));
    QVERIFY(notifyAndWait() != 0);
    QCOMPARE(activated.size(), activations);
}

void TestDesktopNotifier::availability_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("available");

    QTest::newRow("registered") << "registered" << true;
    QTest::newRow("given up") << "stopped" << false;
    QTest::newRow("gone") << "none" << false;
    QTest::newRow("never there") << "none from the start" << false;
}

void TestDesktopNotifier::availability()
{
    QFETCH(QString, state);
    QFETCH(bool, available);

    // What the bus last said: a change is known a moment later.
    if (state == QLatin1String("registered")) {
        service->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!notifier->available(), busTimeout);
        QVERIFY(service->start());
    } else if (state == QLatin1String("stopped")) {
        service->stop();
    } else if (state == QLatin1String("none")) {
        service.reset();
    } else if (state == QLatin1String("none from the start")) {
        service.reset();
        notifier = std::make_unique<DesktopNotifier>();
    }
    QTRY_COMPARE_WITH_TIMEOUT(notifier->available(), available, busTimeout);
}

void TestDesktopNotifier::stoppedServiceFailsOnce()
{
    MessageCapture messages;
    QSignalSpy failed(notifier.get(), &DesktopNotifier::failed);
    service->stop();
    notifier->notify(summary, body, false, true);
    notifier->notify(summary, body, true, true);
    QTRY_COMPARE_WITH_TIMEOUT(notifier->pending(), 0, busTimeout);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!failed.first().first().toString().isEmpty());

    // Once one is shown again, the next failure is news again.
    QVERIFY(service->start());
    QVERIFY(notifyAndWait() != 0);
    QCOMPARE(failed.size(), 1);
    service->stop();
    notifier->notify(summary, body, false, true);
    QTRY_COMPARE_WITH_TIMEOUT(notifier->pending(), 0, busTimeout);
    QCOMPARE(failed.size(), 2);
    QCOMPARE(messages.lines(), QStringList());
}

void TestDesktopNotifier::slowServiceHoldsNothingUp()
{
    QSignalSpy failed(notifier.get(), &DesktopNotifier::failed);
    QSignalSpy activated(notifier.get(), &DesktopNotifier::activated);
    service->setReplyDelay(slowReply);
    int ticksHeld = 0;
    QTimer ticker;
    ticker.setInterval(tickInterval);
    connect(&ticker, &QTimer::timeout, this, [&] { ticksHeld += service->unanswered(); });
    ticker.start();

    notifier->notify(summary, body, true, true);
    QTRY_COMPARE_WITH_TIMEOUT(service->unanswered(), 1, busTimeout);
    QCOMPARE(notifier->pending(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(notifier->pending(), 0, slowReply + busTimeout);
    // The window's event loop kept turning while the service sat on the call.
    QVERIFY2(ticksHeld >= ticksWhileHeld, qPrintable(QString::number(ticksHeld)));

    // And the late answer still counts: a click on it shows the window.
    QCOMPARE(failed.size(), 0);
    QVERIFY(service->invokeAction(service->notifications().first().id, defaultAction));
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, busTimeout);
}

void TestDesktopNotifier::hungBusHoldsNothingUp_data()
{
    QTest::addColumn<bool>("madeWhileHung");
    QTest::newRow("bus hangs after a notification") << false;
    // As the window makes it: when the first notification is due.
    QTest::newRow("first notification while the bus hangs") << true;
}

void TestDesktopNotifier::hungBusHoldsNothingUp()
{
    QFETCH(bool, madeWhileHung);
    pause = std::make_unique<SessionBusPause>();
    QVERIFY2(pause->error().isEmpty(), qPrintable(pause->error()));
    QStringList expected;
    if (!madeWhileHung) {
        QVERIFY(notifyAndWait() != 0);
        expected = shownSummaries();
    }
    QSignalSpy failed(notifier.get(), &DesktopNotifier::failed);
    StallMeter stall;
    stall.start();

    QVERIFY(pause->stop(hungLimitMs));
    if (madeWhileHung)
        notifier = std::make_unique<DesktopNotifier>();
    for (int index = 1; index <= notificationsWhileHung; ++index) {
        notifyAsWindow(QStringLiteral("while hung %1").arg(index));
        QTest::qWait(hungMs / notificationsWhileHung);
    }
    QVERIFY2(stall.longestMs() < stallLimitMs, qPrintable(QString::number(stall.longestMs())));
    // The first is on its way; of the rest only the latest waits.
    QCOMPARE(notifier->pending(), 2);

    QVERIFY(pause->resume());
    QTRY_COMPARE_WITH_TIMEOUT(notifier->pending(), 0, busTimeout);
    notifyAsWindow(QStringLiteral("later"));
    QTRY_COMPARE_WITH_TIMEOUT(notifier->pending(), 0, busTimeout);
    expected << QStringLiteral("while hung 1") << QStringLiteral("while hung %1").arg(notificationsWhileHung)
             << QStringLiteral("later");
    QCOMPARE(shownSummaries(), expected);
    QCOMPARE(failed.size(), 0);
    QVERIFY2(stall.longestMs() < stallLimitMs, qPrintable(QString::number(stall.longestMs())));
}

void TestDesktopNotifier::closedWhileBusHung()
{
    pause = std::make_unique<SessionBusPause>();
    QVERIFY2(pause->error().isEmpty(), qPrintable(pause->error()));
    notifier.reset();
    StallMeter stall;
    stall.start();
    QVERIFY(pause->stop(hungLimitMs));
    notifier = std::make_unique<DesktopNotifier>();
    notifyAsWindow(summary);
    QTest::qWait(hungMs);
    QVERIFY2(stall.longestMs() < stallLimitMs, qPrintable(QString::number(stall.longestMs())));

    QElapsedTimer clock;
    clock.start();
    notifier.reset();
    QVERIFY2(clock.elapsed() < closeLimitMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(pause->resume());
}

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
