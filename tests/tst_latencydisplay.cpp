// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"
#include "support/mainwindowtestaccess.h"
#include "support/messagecapture.h"
#include "support/targetrows.h"
#include "support/windowfixture.h"

#include <QtTest>

// Feeds made-up ping results into the main window and checks three things: the text of the table
// rows, the logged messages and the sample buffers kept per address. The tests add rows through
// TargetRows, pick a buffer size with chooseMode() and pass latencies in through result(). A
// MessageCapture is created just before the step under test, so that lines logged by the setup
// stay out of the comparison. The tests expect a window that starts with a buffer size of 1 and
// without samples.
class TestLatencyDisplay : public WindowFixture
{
    Q_OBJECT

private slots:
    void latestSample_data();
    void latestSample();
    void averagedSamples_data();
    void averagedSamples();
    void resultForUnlistedAddress();
    void upperOfTwoRowsUpdated();
    void modeSwitch_data();
    void modeSwitch();
    void modeSwitchWithoutSamples();
    void samplesOutliveDeleteAll();
    void removeInactiveBuffers_data();
    void removeInactiveBuffers();

private:
    void chooseMode(const QString &radioButton);
    void result(const QString &ip, int latency);
};

// Selects a delay mode by the object name of its radio button, clicking as a user would. A failed
// QVERIFY leaves this helper only, so the calling test still runs on after it.
void TestLatencyDisplay::chooseMode(const QString &radioButton)
{
    auto *button = window->findChild<QRadioButton *>(radioButton);
    QVERIFY(button);
    // A button that is already checked is left alone, so choosing the current mode causes no mode
    // switch and no log lines.
    if (!button->isChecked())
        QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
}

// Stands in for the arrival of one ping result, so a test sets the latency itself and needs no
// network.
void TestLatencyDisplay::result(const QString &ip, int latency)
{
    MainWindowTestAccess::pingResult(*window, ip, latency);
}

void TestLatencyDisplay::latestSample_data()
{
    QTest::addColumn<int>("latency");
    QTest::addColumn<QString>("text");

    QTest::newRow("reply") << 12 << "12 ms";
    QTest::newRow("zero") << 0 << "0 ms";
    QTest::newRow("minus one") << -1 << "Timeout";
    // The sign decides, not the value -1: other negative latencies read as a timeout too.
    QTest::newRow("other negative") << -7 << "Timeout";
}

// The first result of 30 is there to be replaced. With a buffer size of 1 the second result pushes
// it out, so neither the row nor the logged buffer may show 30 any more.
void TestLatencyDisplay::latestSample()
{
    QFETCH(int, latency);
    QFETCH(QString, text);

    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    result(QStringLiteral("10.0.0.1"), 30);
    MessageCapture capture;
    result(QStringLiteral("10.0.0.1"), latency);

    QCOMPARE(TargetRows::rows(*window), QStringList{QStringLiteral("10.0.0.1|") + text});
    // The log holds the raw number, so -7 is logged as (-7) while the row says Timeout.
    QCOMPARE(capture.lines(),
             QStringList{QStringLiteral("Buffer for \"10.0.0.1\" : (%1)").arg(latency)});
    // No mode was chosen in this test, so this is the size the window starts with.
    QCOMPARE(MainWindowTestAccess::bufferSize(*window), 1);
}

void TestLatencyDisplay::averagedSamples_data()
{
    // Object name of the radio button, as chooseMode() takes it.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lastLine");

    // The average is taken over the samples at hand, so one result of 7 gives 7 without waiting
    // for a full buffer.
    QTest::newRow("three, first result alone")
        << "radioButton3Time" << QList<int>{7} << "7 ms" << "Buffer for \"10.0.0.1\" : (7)";
    // The timeout takes a place in the buffer but does not enter the average: (10 + 13) / 2 =
    // 11.5, cut to 11.
    QTest::newRow("three, timeout skipped")
        << "radioButton3Time" << QList<int>{10, -1, 13} << "11 ms"
        << "Buffer for \"10.0.0.1\" : (10, -1, 13)";
    QTest::newRow("three, all timeouts")
        << "radioButton3Time" << QList<int>{-1, -1, -1} << "Timeout"
        << "Buffer for \"10.0.0.1\" : (-1, -1, -1)";
    // Once the buffer is full the oldest sample goes. Without the 100 the average is (1 + 2 + 3) /
    // 3 = 2.
    QTest::newRow("three, fourth result drops the first")
        << "radioButton3Time" << QList<int>{100, 1, 2, 3} << "2 ms"
        << "Buffer for \"10.0.0.1\" : (1, 2, 3)";
    // The five samples left add up to 74, and 74 / 5 = 14.8 is cut to 14.
    QTest::newRow("five, sixth result drops the first")
        << "radioButton5Time" << QList<int>{1, 2, 3, 4, 5, 60} << "14 ms"
        << "Buffer for \"10.0.0.1\" : (2, 3, 4, 5, 60)";
    // A latency of 0 is a reply like others, so it shows as 0 ms and not as a timeout.
    QTest::newRow("latest, keeps one sample")
        << "radioButton1Time" << QList<int>{10, 0} << "0 ms" << "Buffer for \"10.0.0.1\" : (0)";
}

void TestLatencyDisplay::averagedSamples()
{
    QFETCH(QString, mode);
    QFETCH(QList<int>, results);
    QFETCH(QString, text);
    QFETCH(QString, lastLine);

    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    chooseMode(mode);
    // Created after chooseMode(), since a mode switch logs lines of its own and would upset the
    // count below.
    MessageCapture capture;
    for (const int latency : results)
        result(QStringLiteral("10.0.0.1"), latency);

    QCOMPARE(TargetRows::rows(*window), QStringList{QStringLiteral("10.0.0.1|") + text});
    const QStringList lines = capture.lines();
    // Each result logs its buffer once; the last line then shows the final content.
    QCOMPARE(lines.size(), results.size());
    QCOMPARE(lines.last(), lastLine);
}

// Results are buffered and logged by address whether or not a row has that address. The row of the
// other address stays at N/A, and at size 1 the second result replaces the first.
void TestLatencyDisplay::resultForUnlistedAddress()
{
    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    MessageCapture capture;
    result(QStringLiteral("10.0.0.9"), 5);
    result(QStringLiteral("10.0.0.9"), 6);

    QCOMPARE(TargetRows::rows(*window), QStringList{QStringLiteral("10.0.0.1|N/A")});
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window).value(QStringLiteral("10.0.0.9")),
             QList<int>{6});
    QCOMPARE(capture.lines(), (QStringList{QStringLiteral("Buffer for \"10.0.0.9\" : (5)"),
                                           QStringLiteral("Buffer for \"10.0.0.9\" : (6)")}));
}

// A result goes to the first row with its address. The lower copy keeps N/A, so a search that ran
// from the bottom or filled both rows would fail here.
void TestLatencyDisplay::upperOfTwoRowsUpdated()
{
    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    TargetRows::add(*window, QStringLiteral("10.0.0.2"));
    // The user edits the second address into a copy of the first.
    TargetRows::editAddress(*window, 1, QStringLiteral("10.0.0.1"));

    result(QStringLiteral("10.0.0.1"), 5);

    QCOMPARE(TargetRows::rows(*window),
             (QStringList{QStringLiteral("10.0.0.1|5 ms"), QStringLiteral("10.0.0.1|N/A")}));
}

// On a switch the window adds the newest sample of each buffer once more and then drops samples
// from the front down to the new size. With size 3, (10, 20, 30, 40, 50) becomes (40, 50, 50) in
// the first pass and (50, 50, 50) in the second. The expected lines spell out both passes.
void TestLatencyDisplay::modeSwitch_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Results for 10.0.0.2 and for 10.0.0.10, taken in turn, in the first mode.
    QTest::addColumn<QList<int>>("results2");
    QTest::addColumn<QList<int>>("results10");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("lines");

    // Both radio buttons emit toggled, so the switch runs twice; addresses
    // are re-rendered in key order ("10.0.0.10" before "10.0.0.2").
    QTest::newRow("latest to five")
        << "radioButton1Time" << "radioButton5Time" << QList<int>{12} << QList<int>{-1}
        << QStringList{"10.0.0.2|12 ms", "10.0.0.10|Timeout"}
        << QStringList{"Delay mode changed to buffer size: 5",
                       "Buffer for \"10.0.0.10\" : (-1, -1)",
                       "Buffer for \"10.0.0.2\" : (12, 12)",
                       "Delay mode changed to buffer size: 5",
                       "Buffer for \"10.0.0.10\" : (-1, -1, -1)",
                       "Buffer for \"10.0.0.2\" : (12, 12, 12)"};
    // At size 1 the repeated sample pushes out its own twin, so both passes log the same buffers.
    QTest::newRow("three back to latest")
        << "radioButton3Time" << "radioButton1Time" << QList<int>{12} << QList<int>{-1}
        << QStringList{"10.0.0.2|12 ms", "10.0.0.10|Timeout"}
        << QStringList{"Delay mode changed to buffer size: 1",
                       "Buffer for \"10.0.0.10\" : (-1)",
                       "Buffer for \"10.0.0.2\" : (12)",
                       "Delay mode changed to buffer size: 1",
                       "Buffer for \"10.0.0.10\" : (-1)",
                       "Buffer for \"10.0.0.2\" : (12)"};
    // A full buffer shrinks to the new size, keeping the newest samples.
    QTest::newRow("five, full, to three")
        << "radioButton5Time" << "radioButton3Time" << QList<int>{10, 20, 30, 40, 50}
        << QList<int>{-1, 7, -1, 9, -1}
        << QStringList{"10.0.0.2|50 ms", "10.0.0.10|Timeout"}
        << QStringList{"Delay mode changed to buffer size: 3",
                       "Buffer for \"10.0.0.10\" : (9, -1, -1)",
                       "Buffer for \"10.0.0.2\" : (40, 50, 50)",
                       "Delay mode changed to buffer size: 3",
                       "Buffer for \"10.0.0.10\" : (-1, -1, -1)",
                       "Buffer for \"10.0.0.2\" : (50, 50, 50)"};
    // Only the newest sample survives: 50 for one address and 4 for the other, whose earlier
    // timeouts no longer count.
    QTest::newRow("five, full, to latest")
        << "radioButton5Time" << "radioButton1Time" << QList<int>{10, 20, 30, 40, 50}
        << QList<int>{-1, 7, -1, 9, 4}
        << QStringList{"10.0.0.2|50 ms", "10.0.0.10|4 ms"}
        << QStringList{"Delay mode changed to buffer size: 1",
                       "Buffer for \"10.0.0.10\" : (4)",
                       "Buffer for \"10.0.0.2\" : (50)",
                       "Delay mode changed to buffer size: 1",
                       "Buffer for \"10.0.0.10\" : (4)",
                       "Buffer for \"10.0.0.2\" : (50)"};
}

// Fills the buffers in the first mode, then records just the lines of the switch itself. Neither
// the choice of the first mode nor the results may be captured, as they log lines too.
void TestLatencyDisplay::modeSwitch()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QList<int>, results2);
    QFETCH(QList<int>, results10);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, lines);

    TargetRows::add(*window, QStringLiteral("10.0.0.2"));
    TargetRows::add(*window, QStringLiteral("10.0.0.10"));
    chooseMode(from);
    // The bounds checks in the loop let the two result lists differ in length; the shorter one
    // just ends earlier.
    for (int i = 0; i < qMax(results2.size(), results10.size()); ++i) {
        if (i < results2.size())
            result(QStringLiteral("10.0.0.2"), results2.at(i));
        if (i < results10.size())
            result(QStringLiteral("10.0.0.10"), results10.at(i));
    }

    MessageCapture capture;
    chooseMode(to);

    QCOMPARE(capture.lines(), lines);
    QCOMPARE(TargetRows::rows(*window), rows);
}

// The size message comes twice even with nothing to render again, once for the button switched off
// and once for the one switched on. The switch must not create buffers by itself.
void TestLatencyDisplay::modeSwitchWithoutSamples()
{
    MessageCapture capture;
    chooseMode(QStringLiteral("radioButton3Time"));

    QCOMPARE(capture.lines(), (QStringList{QStringLiteral("Delay mode changed to buffer size: 3"),
                                           QStringLiteral("Delay mode changed to buffer size: 3")}));
    QCOMPARE(MainWindowTestAccess::bufferSize(*window), 3);
    QVERIFY(MainWindowTestAccess::latencyBuffers(*window).isEmpty());
}

// Samples belong to the address and not to the row. After the list is emptied and the address
// added again, the old 10 still counts: (10 + 20) / 2 = 15.
void TestLatencyDisplay::samplesOutliveDeleteAll()
{
    chooseMode(QStringLiteral("radioButton3Time"));
    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    result(QStringLiteral("10.0.0.1"), 10);

    QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton, Qt::LeftButton);
    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    result(QStringLiteral("10.0.0.1"), 20);

    QCOMPARE(TargetRows::rows(*window), QStringList{QStringLiteral("10.0.0.1|15 ms")});
}

void TestLatencyDisplay::removeInactiveBuffers_data()
{
    QTest::addColumn<bool>("deleteAll");
    // Buffer keys expected afterwards, in ascending order, since they are compared as a list.
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("unlisted results dropped, listed kept")
        << false << QStringList{"10.0.0.1", "10.0.0.2"}
        << QStringList{"Removing buffer for inactive IP: \"10.0.0.3\""};
    QTest::newRow("after delete-all, every buffer dropped in key order")
        << true << QStringList{}
        << QStringList{"Removing buffer for inactive IP: \"10.0.0.1\"",
                       "Removing buffer for inactive IP: \"10.0.0.2\"",
                       "Removing buffer for inactive IP: \"10.0.0.3\""};
}

// Removal goes by the addresses now in the table: a buffer without a row is dropped and logged,
// one with a row stays silently.
void TestLatencyDisplay::removeInactiveBuffers()
{
    QFETCH(bool, deleteAll);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, lines);

    TargetRows::add(*window, QStringLiteral("10.0.0.2"));
    TargetRows::add(*window, QStringLiteral("10.0.0.1"));
    for (const char *ip : {"10.0.0.3", "10.0.0.2", "10.0.0.1"})
        result(QString::fromLatin1(ip), 1);
    if (deleteAll)
        QTest::mouseClick(MainWindowTestAccess::form(*window)->deleteAllTargetButton,
                          Qt::LeftButton);

    MessageCapture capture;
    MainWindowTestAccess::removeInactiveBuffers(*window);
    QCOMPARE(capture.lines(), lines);
    QCOMPARE(MainWindowTestAccess::latencyBuffers(*window).keys(), kept);

    // A second call finds nothing left to drop and must log nothing.
    capture.clear();
    MainWindowTestAccess::removeInactiveBuffers(*window);
    QVERIFY(capture.lines().isEmpty());
}

// The window is made of widgets, so this needs the main that creates a full application object.
QTEST_MAIN(TestLatencyDisplay)
#include "tst_latencydisplay.moc"
