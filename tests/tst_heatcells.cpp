// SPDX-License-Identifier: MIT
#include "history/heatcells.h"
#include "history/samplehistory.h"
#include "support/samplesequence.h"

#include <QtTest>

#include <vector>

namespace {
// "." no sample, "x" lost, otherwise the latency; one item per second.
QString cellsText(const std::vector<int> &cells)
{
    QStringList items;
    // The two marker values are tested before a cell is printed as a latency. Anything else comes
    // out as a number, so a cell that was never written shows up in the comparison.
    for (const int cell : cells) {
        if (cell == HeatCells::noSample)
            items.append(QStringLiteral("."));
        else if (cell == HeatCells::lostCell)
            items.append(QStringLiteral("x"));
        else
            items.append(QString::number(cell));
    }
    return items.join(QLatin1Char(' '));
}
} // namespace

// Checks the cells in two ways: against sequences written out by hand, and against themselves,
// since a range must come out the same whether it is filled at once, in pieces or cell by cell.
class TestHeatCells : public QObject
{
    Q_OBJECT

private slots:
    void cells_data();
    void cells();
    void piecesMatchTheWhole();
};

// A sample is written as its time in seconds and its latency, with a negative latency for a loss.
// Expected cells start at firstSecond, one for each second.
void TestHeatCells::cells_data()
{
    QTest::addColumn<QString>("samples");
    QTest::addColumn<qint64>("firstSecond");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no sample") << "" << qint64(0) << 4 << ". . . .";
    // The second of the result counts as the first of the three: a reply at 1.2 s fills seconds 1,
    // 2 and 3.
    QTest::newRow("a result fills up to three seconds") << "1.2:5" << qint64(0) << 6 << ". 5 5 5 . .";
    QTest::newRow("the next result ends the fill") << "1.2:5 2.9:7" << qint64(0) << 6 << ". 5 7 7 7 .";
    QTest::newRow("a loss outweighs a reply in its second")
        << "1.1:5 1.6:-1" << qint64(0) << 6 << ". x x x . .";
    // Second 1 shows the slower 5, but seconds 2 and 3 carry on the 3, which came last.
    QTest::newRow("the slowest reply of a second; the last one fills on")
        << "1.1:5 1.6:3" << qint64(0) << 6 << ". 5 3 3 . .";
    QTest::newRow("a silent target, a loss every two seconds")
        << "0:-1 2:-1 4:-1" << qint64(0) << 6 << "x x x x x x";
    // The result at 8.5 s fills seconds 8, 9 and 10, and only 10 lies in the range, so filling has
    // to look back before firstSecond.
    QTest::newRow("a result before the range fills its first seconds")
        << "8.5:9" << qint64(10) << 4 << "9 . . .";
    QTest::newRow("a pause leaves empty seconds")
        << "0:1 1:1 10:2" << qint64(0) << 12 << "1 1 1 1 . . . . . . 2 2";
    QTest::newRow("zero, slow, and other negatives")
        << "0:0 1:2000 2:-2" << qint64(0) << 4 << "0 2000 x x";
    QTest::newRow("results after the range are not looked at")
        << "0:1 3:-1" << qint64(0) << 3 << "1 1 1";
}

void TestHeatCells::cells()
{
    QFETCH(QString, samples);
    QFETCH(qint64, firstSecond);
    QFETCH(int, count);

    const SampleHistory history = SampleSequence::history(SampleSequence::parse(samples));
    // The start value is neither a marker nor an expected latency, so a cell that fill() skips is
    // noticed.
    std::vector<int> filled(std::size_t(count), 12345);
    HeatCells::fill(history, firstSecond, filled.data(), count);
    QTEST(cellsText(filled), "expected");

    // Asking for each second alone must agree with filling the range in one go.
    std::vector<int> single;
    for (int index = 0; index < count; ++index)
        single.push_back(HeatCells::cell(history, firstSecond + index));
    QCOMPARE(cellsText(single), cellsText(filled));
}

void TestHeatCells::piecesMatchTheWhole()
{
    // The heat map recomputes only its newest seconds; they must come out as
    // a computation of the whole range would have them.
    SampleHistory history;
    qint64 timeMs = 100000;
    for (int index = 0; index < 700; ++index) {
        // Every 50th step is a pause of 9 s, longer than a result fills; the others are 400 to
        // 1699 ms, so some seconds hold several results and some none.
        timeMs += index % 50 == 0 ? 9000 : 400 + (index * 173) % 1300;
        history.append(timeMs, index % 7 == 0 ? -1 : index % 40);
    }
    const qint64 firstSecond = 100;
    // The range starts before the first sample, at 109 s, and ends four seconds after that of the
    // last one, so empty cells at both ends are compared too.
    const int count = int(timeMs / 1000) - 100 + 5;
    std::vector<int> whole(static_cast<std::size_t>(count));
    HeatCells::fill(history, firstSecond, whole.data(), count);

    // Pieces of 1 and 2 seconds are shorter than the fill of three, so many of their cells depend
    // on a result before the piece.
    for (const int piece : {1, 2, 4, 7, 60}) {
        std::vector<int> pieces(static_cast<std::size_t>(count));
        for (int first = 0; first < count; first += piece) {
            // The last piece is cut to what is left, which keeps the writes inside the vector.
            const int length = qMin(piece, count - first);
            HeatCells::fill(history, firstSecond + first, pieces.data() + first, length);
        }
        QCOMPARE(cellsText(pieces), cellsText(whole));
    }
}

QTEST_GUILESS_MAIN(TestHeatCells)
#include "tst_heatcells.moc"
