// SPDX-License-Identifier: MIT
// The tray icon where the desktop has a tray: there, it follows the targets'
// states, carries the alerts when no notification service answers, and a
// click on it or on its message brings the window back. Run where a tray
// exists (the Windows build on Wine's desktop); skipped where none does.
#include "alerts/alertcontrol.h"
#include "app/mainwindow.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"
#include "support/mainwindowtestaccess.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {
constexpr int lost = -1;
// Gathered for two seconds after the last change: a generous bound.
constexpr int notificationWaitMs = 20000;
constexpr int iconSide = 32;

void neverCreated(QThread *)
{
}
} // namespace

class TestTrayIcon : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void followsStatesAndCarriesAlerts();
    void clickBringsTheWindowBack_data();
    void clickBringsTheWindowBack();

private:
    QSystemTrayIcon *trayIcon() const;
};

void TestTrayIcon::initTestCase()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("this desktop has no tray");
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(Settings::filePath());
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestTrayIcon::cleanupTestCase()
{
    QFile::remove(Settings::filePath());
}

QSystemTrayIcon *TestTrayIcon::trayIcon() const
{
    return window->findChild<QSystemTrayIcon *>(QStringLiteral("trayIcon"));
}

void TestTrayIcon::followsStatesAndCarriesAlerts()
{
    QSystemTrayIcon *icon = trayIcon();
    QVERIFY(icon);
    QVERIFY(icon->isVisible());
    QVERIFY(QSystemTrayIcon::supportsMessages());
    QCOMPARE(icon->toolTip(), QStringLiteral("Zentiro：未在探测"));
    const auto picture = [icon] { return icon->icon().pixmap(iconSide, iconSide).toImage(); };
    const QImage idle = picture();

    const QString address = QStringLiteral("127.1.2.20");
    TargetRows::add(*window, address);
    MainWindowTestAccess::setWorkerThreadStarter(*window, &neverCreated);
    TargetRows::clickStart(*window);
    QCOMPARE(icon->toolTip(), QStringLiteral("Zentiro：正常 0，丢包/延迟高 0，中断 0，未知 1"));

    MainWindowTestAccess::pingResult(*window, address, 4);
    QCOMPARE(icon->toolTip(), QStringLiteral("Zentiro：正常 1，丢包/延迟高 0，中断 0，未知 0"));
    const QImage up = picture();
    QVERIFY(up != idle);

    // Down after an answer: an outage worth an alert.
    QSignalSpy notified(window->alertControl(), &AlertControl::notified);
    for (int latency : {lost, lost, lost})
        MainWindowTestAccess::pingResult(*window, address, latency);
    QCOMPARE(icon->toolTip(), QStringLiteral("Zentiro：正常 0，丢包/延迟高 0，中断 1，未知 0"));
    QVERIFY(picture() != up && picture() != idle);
    // No notification service on this desktop: the alert goes out as the
    // tray's message, and probing goes on.
    QTRY_COMPARE_WITH_TIMEOUT(notified.count(), 1, notificationWaitMs);
    QVERIFY2(notified.at(0).at(0).toString().contains(address), qPrintable(notified.at(0).at(0).toString()));
    MainWindowTestAccess::pingResult(*window, address, 4);
    QCOMPARE(icon->toolTip(), QStringLiteral("Zentiro：正常 1，丢包/延迟高 0，中断 0，未知 0"));
    QCOMPARE(picture(), up);

    TargetRows::clickStart(*window);
    QCOMPARE(icon->toolTip(), QStringLiteral("Zentiro：未在探测"));
    QCOMPARE(picture(), idle);
}

void TestTrayIcon::clickBringsTheWindowBack_data()
{
    QTest::addColumn<bool>("onMessage");
    QTest::newRow("click on the icon") << false;
    QTest::newRow("click on its message") << true;
}

void TestTrayIcon::clickBringsTheWindowBack()
{
    QFETCH(bool, onMessage);
    QSystemTrayIcon *icon = trayIcon();
    QVERIFY(icon);
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());
    if (onMessage)
        emit icon->messageClicked();
    else
        emit icon->activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
}

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
