// SPDX-License-Identifier: MIT
// The window probing a whole /24 of answering loopback targets under Wine:
// each probe must see its own reply, so no answering target shows a false
// "Timeout"; only the broadcast address .255 fails. The echo responder that
// wine-netns-run.sh starts beside it answers every address of 127.1.2.0/24.
// With ZENTIRO_SCREENSHOT set to a file name it also saves a picture of the
// window at the end.
#include "app/mainwindow.h"
#include "support/messagecapture.h"
#include "support/netns.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"

#include <QRegularExpression>
#include <QtTest>

#include <cstdio>

namespace {
const QString broadcast = QStringLiteral("127.1.2.255");
constexpr int probingMs = 20000;
// Well below the twenty a target gets in that time, for a loaded machine.
constexpr int leastResults = 8;
} // namespace

class TestWholeSubnet : public WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noFalseTimeouts();
};

void TestWholeSubnet::initTestCase()
{
    ZENTIRO_REQUIRE_NETNS();
}

void TestWholeSubnet::noFalseTimeouts()
{
    MessageCapture capture;
    QVERIFY2(TargetRows::addTestSubnet(*window), "no interface holds 127.1.2.3");

    TargetRows::clickStart(*window);
    QTest::qWait(probingMs);
    const QByteArray screenshot = qgetenv("ZENTIRO_SCREENSHOT");
    if (!screenshot.isEmpty())
        QVERIFY(window->grab().save(QString::fromLocal8Bit(screenshot)));
    TargetRows::clickStart(*window);

    // One "Buffer for" line per result; with one sample kept it holds the result.
    const QRegularExpression result(
            QStringLiteral("^Buffer for \"([0-9.]+)\" : \\((-?\\d+)\\)$"));
    QMap<QString, QList<int>> results;
    int wrongSource = 0;
    for (const QString &line : capture.lines()) {
        const QRegularExpressionMatch match = result.match(line);
        if (match.hasMatch())
            results[match.captured(1)].append(match.captured(2).toInt());
        else if (line.startsWith(QLatin1String("Received reply from wrong IP")))
            ++wrongSource;
    }

    int fewest = INT_MAX;
    int most = 0;
    int total = 0;
    int timeouts = 0;
    for (int host = 1; host < 255; ++host) {
        const QString address = QStringLiteral("127.1.2.%1").arg(host);
        const QList<int> values = results.value(address);
        fewest = qMin(fewest, values.size());
        most = qMax(most, values.size());
        total += values.size();
        timeouts += values.count(-1);
    }
    std::printf("254 answering targets over %d s: %d results, %d to %d per target, %d Timeout; "
                "%s: %d results, all Timeout: %s; wrong-source lines: %d\n",
                probingMs / 1000, total, fewest, most, timeouts, qPrintable(broadcast),
                int(results.value(broadcast).size()),
                results.value(broadcast).count(-1) == results.value(broadcast).size() ? "yes" : "no",
                wrongSource);
    std::fflush(stdout);

    QCOMPARE(timeouts, 0);
    QVERIFY2(fewest >= leastResults, qPrintable(QString::number(fewest)));
    QCOMPARE(wrongSource, 0);
    QVERIFY(!results.value(broadcast).isEmpty());
    QCOMPARE(results.value(broadcast).count(-1), results.value(broadcast).size());
}

QTEST_MAIN(TestWholeSubnet)
#include "tst_wholesubnet_win.moc"
