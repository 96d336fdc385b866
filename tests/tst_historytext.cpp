// SPDX-License-Identifier: MIT
#include "history/historycsv.h"
#include "history/historystatistics.h"
#include "history/historytext.h"
#include "history/samplehistory.h"
#include "support/samplesequence.h"

#include <QtTest>

#include <ctime>

namespace {
// Checks the texts made from a sample history: the tooltip, the cells of the statistics table and
// the CSV export. Each data function lists samples beside the exact text expected, and its test
// builds a SampleHistory from them through SampleSequence and compares. The CSV texts hold local
// times, so initTestCase() must fix the time zone before any of them is made. Two last tests write
// to a temporary folder, one with success and one into a folder that does not exist.
constexpr qint64 march2024 = 1709265600000; // 2024-03-01T04:00:00Z
} // namespace

class TestHistoryText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tooltip_data();
    void tooltip();
    void tableCells_data();
    void tableCells();
    void csv_data();
    void csv();
    void csvWritesAFile();
    void csvReportsAFileItCannotWrite();
};

void TestHistoryText::initTestCase()
{
    // A fixed zone east of UTC without daylight saving, so the times are known.
    qputenv("TZ", "CST-8");
    // Makes the C library read TZ again. POSIX counts offsets west of UTC, so "CST-8" is eight
    // hours east and 04:00Z reads as 12:00.
    tzset();
}

void TestHistoryText::tooltip_data()
{
    QTest::addColumn<QVector<Sample>>("samples");
    QTest::addColumn<QString>("text");

    QTest::newRow("no sample") << QVector<Sample>() << "暂无样本";
    QTest::newRow("one reply")
        << SampleSequence::parse("0:12")
        << "最近60次：丢失 0/1（0.0%），最小/平均/最大 12/12.0/12 ms\n"
           "自开始：丢失 0/1（0.0%），最小/平均/最大 12/12.0/12 ms";
    // Any negative latency is a loss, whichever code it is. Without a reply, one phrase stands in
    // place of the latency figures.
    QTest::newRow("all lost")
        << SampleSequence::parse("0:-1 1:-3")
        << "最近60次：丢失 2/2（100.0%），无应答\n"
           "自开始：丢失 2/2（100.0%），无应答";
    // The loss is left out of the average, (10 + 13) / 2 = 11.5, and jitter compares the replies
    // on either side of it, 13 - 10 = 3.0.
    QTest::newRow("a loss between replies")
        << SampleSequence::parse("0:10 1:-1 2:13")
        << "最近60次：丢失 1/3（33.3%），最小/平均/最大 10/11.5/13 ms，抖动 3.0 ms\n"
           "自开始：丢失 1/3（33.3%），最小/平均/最大 10/11.5/13 ms，抖动 3.0 ms";
    // Measured to the microsecond: the latest round trip as well.
    QTest::newRow("a LAN's replies")
        << QVector<Sample>{{0, 0, false, 480}, {1000, 0, false, 310}}
        << "最近60次：丢失 0/2（0.0%），最小/平均/最大 0/0.0/0 ms，抖动 0.0 ms\n"
           "自开始：丢失 0/2（0.0%），最小/平均/最大 0/0.0/0 ms，抖动 0.0 ms\n"
           "最近一次：0.31 ms";
    // All 20 losses lie before the last 60 samples, so the first line shows none and the second 20
    // / 80 = 25.0%.
    QTest::newRow("the last 60 of 80")
        << SampleSequence::series(0, 80, 1000, [](int index) { return index < 20 ? -1 : 2; })
        << "最近60次：丢失 0/60（0.0%），最小/平均/最大 2/2.0/2 ms，抖动 0.0 ms\n"
           "自开始：丢失 20/80（25.0%），最小/平均/最大 2/2.0/2 ms，抖动 0.0 ms";
}

void TestHistoryText::tooltip()
{
    QFETCH(QVector<Sample>, samples);
    QFETCH(QString, text);

    // A missing history must read the same as an empty one, which is checked below as well.
    if (samples.isEmpty())
        QCOMPARE(HistoryText::tooltip(nullptr), text);
    const SampleHistory history = SampleSequence::history(samples);
    QCOMPARE(HistoryText::tooltip(&history), text);
}

void TestHistoryText::tableCells_data()
{
    QTest::addColumn<QString>("samples");
    QTest::addColumn<QStringList>("cells");

    QTest::newRow("no sample") << "" << QStringList{"0", "0", "–", "–", "–", "–", "–"};
    QTest::newRow("all lost") << "0:-1" << QStringList{"1", "1", "100.0%", "–", "–", "–", "–"};
    // Jitter needs two replies, so a single one leaves a dash.
    QTest::newRow("one reply") << "0:4" << QStringList{"1", "0", "0.0%", "4 ms", "4.0 ms", "4 ms", "–"};
    // Average (1 + 2 + 6) / 3 = 3.0; jitter is the mean of the steps 1 to 2 and 2 to 6, (1 + 4) /
    // 2 = 2.5.
    QTest::newRow("replies and a loss")
        << "0:1 1:2 2:-1 3:6"
        << QStringList{"4", "1", "25.0%", "1 ms", "3.0 ms", "6 ms", "2.5 ms"};
}

void TestHistoryText::tableCells()
{
    QFETCH(QString, samples);
    const SampleHistory history = SampleSequence::history(SampleSequence::parse(samples));
    QCOMPARE(HistoryText::tableHeaders().size(), 7);
    QTEST(HistoryText::tableCells(history.sinceStart()), "cells");
}

void TestHistoryText::csv_data()
{
    QTest::addColumn<QVector<Sample>>("samples");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("no sample") << QVector<Sample>() << QByteArray("time,latency_ms\n");
    // A loss leaves the field empty, which keeps it apart from a reply of 0 ms.
    QTest::newRow("replies, losses, zero")
        << QVector<Sample>{{march2024 + 250, 12}, {march2024 + 1003, -1}, {march2024 + 2000, 0},
                           {march2024 + 3999, -2}}
        << QByteArray("time,latency_ms\n"
                      "2024-03-01T12:00:00.250+08:00,12\n"
                      "2024-03-01T12:00:01.003+08:00,\n"
                      "2024-03-01T12:00:02.000+08:00,0\n"
                      "2024-03-01T12:00:03.999+08:00,\n");
    // To the microsecond where measured so; whole milliseconds as before.
    QTest::newRow("microseconds")
        << QVector<Sample>{{march2024, 0, false, 312}, {march2024 + 1000, 2, false, 2500},
                           {march2024 + 2000, 3, true, 3000}}
        << QByteArray("time,latency_ms\n"
                      "2024-03-01T12:00:00.000+08:00,0.312\n"
                      "2024-03-01T12:00:01.000+08:00,2.500\n"
                      "2024-03-01T12:00:02.000+08:00,3\n");
}

void TestHistoryText::csv()
{
    QFETCH(QVector<Sample>, samples);
    QTEST(HistoryCsv::text(SampleSequence::history(samples)), "text");
}

void TestHistoryText::csvWritesAFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("samples.csv"));
    const SampleHistory history = SampleSequence::history({{march2024, 3}, {march2024 + 1000, -1}});

    QString error;
    QVERIFY(HistoryCsv::write(history, path, &error));
    QFile file(path);
    // Opened without text mode, so line endings are compared as written.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("time,latency_ms\n"
                                        "2024-03-01T12:00:00.000+08:00,3\n"
                                        "2024-03-01T12:00:01.000+08:00,\n"));
}

void TestHistoryText::csvReportsAFileItCannotWrite()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The folder "missing" is not created, so the file cannot be opened for writing.
    const QString path = folder.filePath(QStringLiteral("missing/samples.csv"));
    QString error;
    QVERIFY(!HistoryCsv::write(SampleSequence::history({{march2024, 3}}), path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestHistoryText)
#include "tst_historytext.moc"
