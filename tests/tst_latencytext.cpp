// SPDX-License-Identifier: MIT
#include "probe/latencytext.h"

#include <QtTest>

#include <limits>

// Checks the functions that turn latency samples into numbers and text: the average of the
// replies, one latency as text, the text for a whole buffer and the list written to the log. Each
// test passes the values of one data row to a LatencyText function and compares the result, with
// no state shared between rows. A negative sample stands for a timeout throughout, and an average
// of -1 means that there was no reply to average.
class TestLatencyText : public QObject
{
    Q_OBJECT

private slots:
    void averageOfReplies_data();
    void averageOfReplies();
    void render_data();
    void render();
    void displayText_data();
    void displayText();
    void sampleList_data();
    void sampleList();
};

void TestLatencyText::averageOfReplies_data()
{
    QTest::addColumn<QList<int>>("samples");
    QTest::addColumn<int>("average");

    const int max = std::numeric_limits<int>::max();
    QTest::newRow("one reply") << QList<int>{12} << 12;
    // (10 + 13) / 2 = 11.5, cut to 11.
    QTest::newRow("timeout skipped, fraction discarded") << QList<int>{10, -1, 13} << 11;
    QTest::newRow("all timeouts") << QList<int>{-1, -1, -1} << -1;
    // With no reply to count, the function must give -1 before it comes to divide by zero.
    QTest::newRow("no samples") << QList<int>{} << -1;
    QTest::newRow("zero is a reply") << QList<int>{0, -1} << 0;
    // Just the 7 is left to average; adding the most negative int would ruin the sum.
    QTest::newRow("any negative is a timeout") << QList<int>{-5, 7, std::numeric_limits<int>::min()} << 7;
    QTest::newRow("five replies") << QList<int>{1, 2, 3, 4, 6} << 3;
    // The sum is 6442450941, past the range of int, so it has to be kept in a wider type.
    QTest::newRow("large samples do not overflow") << QList<int>{max, max, max} << max;
}

void TestLatencyText::averageOfReplies()
{
    QFETCH(QList<int>, samples);
    QFETCH(int, average);
    QCOMPARE(LatencyText::averageOfReplies(samples), average);
}

void TestLatencyText::render_data()
{
    QTest::addColumn<int>("latency");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0 << "0 ms";
    // No thousands separator, whatever the locale.
    QTest::newRow("plain decimal") << 1234 << "1234 ms";
    QTest::newRow("minus one") << -1 << "Timeout";
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << "Timeout";
}

void TestLatencyText::render()
{
    QFETCH(int, latency);
    QFETCH(QString, text);
    QCOMPARE(LatencyText::render(latency), text);
}

void TestLatencyText::displayText_data()
{
    QTest::addColumn<QList<int>>("samples");
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<QString>("text");

    QTest::newRow("latest, reply") << QList<int>{12} << 1 << "12 ms";
    QTest::newRow("latest, zero") << QList<int>{0} << 1 << "0 ms";
    QTest::newRow("latest, timeout") << QList<int>{-1} << 1 << "Timeout";
    QTest::newRow("three, first sample alone") << QList<int>{7} << 3 << "7 ms";
    QTest::newRow("three, timeout skipped") << QList<int>{10, -1, 13} << 3 << "11 ms";
    QTest::newRow("three, all timeouts") << QList<int>{-1, -1, -1} << 3 << "Timeout";
    // Divided by the two samples held and not by the buffer size: 13 / 2 = 6.5, cut to 6.
    QTest::newRow("five, not yet full") << QList<int>{4, 9} << 5 << "6 ms";
    // 74 / 5 = 14.8, cut to 14.
    QTest::newRow("five, full") << QList<int>{2, 3, 4, 5, 60} << 5 << "14 ms";
}

void TestLatencyText::displayText()
{
    QFETCH(QList<int>, samples);
    QFETCH(int, bufferSize);
    QFETCH(QString, text);
    QCOMPARE(LatencyText::displayText(samples, bufferSize), text);
}

void TestLatencyText::sampleList_data()
{
    QTest::addColumn<QList<int>>("samples");
    QTest::addColumn<QString>("text");

    QTest::newRow("one sample") << QList<int>{12} << "(12)";
    QTest::newRow("three with a timeout") << QList<int>{12, -1, 14} << "(12, -1, 14)";
    QTest::newRow("zero") << QList<int>{0} << "(0)";
    // Samples are listed as raw numbers, timeouts too, and are not turned into words.
    QTest::newRow("extremes") << QList<int>{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}
                              << "(-2147483648, 2147483647)";
    QTest::newRow("empty") << QList<int>{} << "()";
}

void TestLatencyText::sampleList()
{
    QFETCH(QList<int>, samples);
    QFETCH(QString, text);
    QCOMPARE(LatencyText::sampleList(samples), text);
}

// Runs without an application object, so the tested functions must not depend on one.
QTEST_APPLESS_MAIN(TestLatencyText)
#include "tst_latencytext.moc"
