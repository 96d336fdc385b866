// SPDX-License-Identifier: MIT
// The history window's far ranges and the report window, read from a store
// the test fills.
#include "history/heatcells.h"
#include "history/heatmapwindow.h"
#include "history/historywindow.h"
#include "history/periodpicker.h"
#include "history/storeheatview.h"
#include "history/targethistories.h"
#include "history/latencyband.h"
#include "history/latencychart.h"
#include "history/reportwindow.h"
#include "store/samplestore.h"
#include "support/mousewheel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QFileDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>

namespace {
constexpr qint64 minuteMs = MinuteAggregate::minuteMs;
constexpr qint64 dayMs = 24 * 60 * minuteMs;
constexpr qint64 hourMs = 60 * minuteMs;
// A minute's start, well in the past, so that nothing depends on today.
constexpr qint64 endMs = 1700000040000;
// Two days, so the ranges of 7 and 30 days begin well before the data. With a sample every 30 s
// that makes 5760 samples, two to each minute.
constexpr qint64 filledMs = 2 * dayMs;
constexpr qint64 stepMs = 30 * 1000;
// As 41 is more than the two samples of a minute, no minute loses both its replies, and every
// one-minute bucket still has a round trip to average.
constexpr int lostEvery = 41;
// The longest a wait may last, not a fixed delay: the QTRY macros and qWaitFor go on as soon as
// their condition holds.
constexpr int generousMs = 30000;
// Taken from the block of addresses reserved for documentation. The store only files samples under
// this text, so no host has to answer.
const QString target = QStringLiteral("192.0.2.7");
// A day of three more targets: steady, slow, and with a ten-minute outage.
const QString steady = QStringLiteral("192.0.2.10");
const QString slow = QStringLiteral("192.0.2.11");
const QString broken = QStringLiteral("192.0.2.12");
// Outage start and length are whole minutes counted from endMs, so the outage fills exactly ten
// minute aggregates and leaves none half lost.
constexpr qint64 outageFromMs = endMs - 5 * 60 * minuteMs;
constexpr qint64 outageMs = 10 * minuteMs;

// Fills a store with 2880 samples for each of three targets. The targets differ in one respect
// each, round trip or loss, so the report's order can be told in advance.
void fillReportDay(SampleStore &store)
{
    for (qint64 time = endMs - dayMs; time < endMs; time += stepMs) {
        store.add(steady, time, 300);
        store.add(slow, time, 4000);
        // The end is left out, so 20 samples are lost. Availability is then 2860 / 2880 = 99.306
        // %, the figure both report tests expect.
        const bool down = time >= outageFromMs && time < outageFromMs + outageMs;
        store.add(broken, time, down ? -1 : 350);
    }
}

struct Synthetic
{
    qint64 timeMs;
    qint64 micros; // negative: lost
};

// Two days of one target, a sample every 30 s, a round trip that wanders
// with the time of day and every 41st reply lost.
QVector<Synthetic> twoDays()
{
    QVector<Synthetic> samples;
    int index = 0;
    for (qint64 time = endMs - filledMs; time < endMs; time += stepMs, ++index) {
        // Sample 0 is lost, then 41, 82 and so on, 141 in all. The others start at 300 µs, climb
        // by 13 µs a sample for 97 samples and rise by 1 µs each hour: sample 2 gives 326 µs,
        // sample 3 gives 339 µs.
        const qint64 micros = index % lostEvery == 0 ? -1 : 300 + (index % 97) * 13 + (index / 120) % 50;
        samples.append({time, micros});
    }
    return samples;
}

// What the band over [endMs - spanMs, endMs) must show, worked out from the samples.
QVector<LatencyBand> expectedBands(const QVector<Synthetic> &samples, qint64 spanMs)
{
    // The bucket width comes from the code under test, so a wrong width would go unseen here;
    // farRangeShowsTheBand therefore checks it against fixed numbers as well.
    const qint64 bucketMs = LatencyBand::bucketMsFor(spanMs);
    // Hourly buckets lie on the clock's hours.
    const qint64 fromMs = bucketMs == hourMs ? (endMs - spanMs) / hourMs * hourMs : endMs - spanMs;
    QVector<LatencyBand> bands;
    qint64 sum = 0;
    for (const Synthetic &sample : samples) {
        if (sample.timeMs < fromMs)
            continue;
        // Integer division rounds down to the bucket's start, which holds because earlier samples
        // were skipped above. Over 7 days the data begin 7200 minutes into the range; with
        // 7-minute buckets the first one starts at minute 1028 * 7 = 7196, four minutes before its
        // first sample.
        const qint64 start = fromMs + (sample.timeMs - fromMs) / bucketMs * bucketMs;
        // Comparing with the last band alone is enough because the samples are in order of time. A
        // bucket without samples gets no band, so the list holds only the part of the range that
        // has data.
        if (bands.isEmpty() || bands.last().startMs != start) {
            bands.append(LatencyBand());
            bands.last().startMs = start;
            sum = 0;
        }
        LatencyBand &band = bands.last();
        ++band.sent;
        // A lost reply counts as sent and as lost but leaves minimum, maximum and mean alone. The
        // mean worked out before it stays right, since sent - lost does not change.
        if (sample.micros < 0) {
            ++band.lost;
            continue;
        }
        const double ms = sample.micros / 1000.0;
        // A negative minimum stands for no reply yet; without that case std::min would keep the
        // negative value for good.
        band.minMs = band.minMs < 0 ? ms : std::min(band.minMs, ms);
        band.maxMs = std::max(band.maxMs, ms);
        // The sum stays in whole microseconds and is divided once, so no rounding error builds up
        // from sample to sample.
        sum += sample.micros;
        band.meanMs = double(sum) / double(band.sent - band.lost) / 1000.0;
    }
    return bands;
}
} // namespace

// Every test opens its own window on a store file written beforehand, works its controls by object
// name and reads the result back from the chart, view or table. Renaming an object or a caption in
// the windows therefore breaks these tests.
class TestStoreViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void farRangeShowsTheBand_data();
    void farRangeShowsTheBand();
    void nearRangeShowsTheSamples();
    void farRangeWithoutAStore();
    void farRangeFollowsTheClock();
    void heatMapOverAWeek();
    void wheelZoomsAroundTheCursor();
    void zoomBelowTheBandsReadsAgain();
    void dragPansAndDoubleClickReturns();
    void pickedStartShowsThatDay();
    void reportListsTheWorstFirst();
    void reportExportsItsCsv();

private:
    void chooseRange(HistoryWindow &window, const QString &caption);
    ReportWindow *openReport(HistoryWindow &window);
    LatencyChart *openFarRange(HistoryWindow &window, const QString &caption);

    // Removes its directory when destroyed. As members the two folders outlive initTestCase, which
    // keeps the store files in place for all the tests.
    QTemporaryDir folder;
    QString storeFile;
    // The report lists all targets of a store, so its three are kept apart from the target of the
    // range tests.
    QTemporaryDir reportFolder;
    QString reportFile;
    // The samples written to the store, kept so that the expected bands and heat cells are worked
    // out from the same values.
    QVector<Synthetic> samples;
};

void TestStoreViews::initTestCase()
{
    // Qt Test runs this function once before the tests, and none of them runs if a check in it
    // fails.
    QVERIFY(folder.isValid());
    samples = twoDays();
    SampleStore store({folder.path()});
    store.start();
    for (const Synthetic &sample : samples)
        store.add(target, sample.timeMs, sample.micros);
    // Flushed before the path is handed on: the windows read the file, not this object, which is
    // gone when the function returns.
    QVERIFY(store.flush());
    storeFile = store.path();

    QVERIFY(reportFolder.isValid());
    SampleStore reportStore({reportFolder.path()});
    reportStore.start();
    fillReportDay(reportStore);
    QVERIFY(reportStore.flush());
    reportFile = reportStore.path();
}

// Clicks the report button and waits until the table has rows. QVERIFY returns without a value and
// so cannot be used in a function that returns a pointer; failures come back as nullptr, which the
// callers check.
ReportWindow *TestStoreViews::openReport(HistoryWindow &window)
{
    auto *button = window.findChild<QPushButton *>(QStringLiteral("reportButton"));
    if (!button || !button->isEnabled())
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    auto *report = window.findChild<ReportWindow *>(QStringLiteral("reportWindow"));
    if (!report)
        return nullptr;
    auto *table = report->findChild<QTableWidget *>(QStringLiteral("reportTable"));
    if (!QTest::qWaitFor([table] { return table->rowCount() > 0; }, generousMs))
        return nullptr;
    return report;
}

// Picks a range by its visible caption. QComboBox signals a change only when the index differs, so
// choosing the range already set does nothing.
void TestStoreViews::chooseRange(HistoryWindow &window, const QString &caption)
{
    auto *box = window.findChild<QComboBox *>(QStringLiteral("rangeComboBox"));
    QVERIFY(box);
    const int index = box->findText(caption);
    QVERIFY2(index >= 0, qPrintable(caption));
    box->setCurrentIndex(index);
}

void TestStoreViews::farRangeShowsTheBand_data()
{
    // Qt Test wants each value in exactly its column's type, hence the qint64 casts on the bucket
    // widths. At these widths 6 hours make 360 buckets, and 24 hours and 7 days 1440 each.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qint64>("spanMs");
    QTest::addColumn<qint64>("bucketMinutes");
    QTest::newRow("6 hours") << QStringLiteral("6 小时") << 6 * 60 * minuteMs << qint64(1);
    QTest::newRow("24 hours") << QStringLiteral("24 小时") << dayMs << qint64(1);
    QTest::newRow("7 days") << QStringLiteral("7 天") << 7 * dayMs << qint64(7);
    // A month from the hourly roll-up: 720 buckets.
    QTest::newRow("30 days") << QStringLiteral("30 天") << 30 * dayMs << qint64(60);
}

void TestStoreViews::farRangeShowsTheBand()
{
    QFETCH(QString, caption);
    QFETCH(qint64, spanMs);
    QFETCH(qint64, bucketMinutes);
    HistoryWindow window(target);
    window.setStoreFile(storeFile);
    window.showHistory(nullptr, endMs);
    window.show();
    chooseRange(window, caption);
    auto *chart = window.findChild<LatencyChart *>(QStringLiteral("latencyChart"));
    QVERIFY(chart);
    // The bands arrive some time after the range is chosen, so they are waited for before anything
    // is compared.
    QTRY_VERIFY_WITH_TIMEOUT(!chart->bands().isEmpty(), generousMs);
    QCOMPARE(chart->span(), spanMs);
    QCOMPARE(LatencyBand::bucketMsFor(spanMs), bucketMinutes * minuteMs);

    // For 30 days the buckets start on the hour while endMs lies 14 minutes past one. The two days
    // of data thus touch 49 buckets: the first holds their first 46 minutes, the last their final
    // 14.
    const QVector<LatencyBand> expected = expectedBands(samples, spanMs);
    const QVector<LatencyBand> &bands = chart->bands();
    QCOMPARE(bands.size(), expected.size());
    int lossy = 0;
    for (int index = 0; index < bands.size(); ++index) {
        const LatencyBand &band = bands.at(index);
        const LatencyBand &wanted = expected.at(index);
        QCOMPARE(band.startMs, wanted.startMs);
        QCOMPARE(band.sent, wanted.sent);
        QCOMPARE(band.lost, wanted.lost);
        QCOMPARE(band.minMs, wanted.minMs);
        QCOMPARE(band.maxMs, wanted.maxMs);
        QCOMPARE(band.meanMs, wanted.meanMs);
        lossy += band.lost > 0 ? 1 : 0;
    }
    // Guards against comparing only buckets without loss. A reply is lost about every 20 minutes,
    // so even the 6 hours contain some.
    QVERIFY(lossy > 0);
    auto *label = window.findChild<QLabel *>(QStringLiteral("storeRangeLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("长期历史：每格 %1 分钟的最小–最大范围与平均值").arg(bucketMinutes));
}

void TestStoreViews::nearRangeShowsTheSamples()
{
    HistoryWindow window(target);
    window.setStoreFile(storeFile);
    window.showHistory(nullptr, endMs);
    window.show();
    chooseRange(window, QStringLiteral("7 天"));
    auto *chart = window.findChild<LatencyChart *>(QStringLiteral("latencyChart"));
    // Bands must be there first, or the check for their absence below would hold without the
    // change of range having done anything.
    QTRY_VERIFY_WITH_TIMEOUT(!chart->bands().isEmpty(), generousMs);
    chooseRange(window, QStringLiteral("1 小时"));
    // Checked without waiting: choosing a near range has to drop the bands at once.
    QVERIFY(chart->bands().isEmpty());
    QCOMPARE(chart->span(), 60 * minuteMs);
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("storeRangeLabel"))->isHidden());
}

void TestStoreViews::farRangeWithoutAStore()
{
    HistoryWindow window(target);
    window.showHistory(nullptr, endMs);
    window.show();
    chooseRange(window, QStringLiteral("7 天"));
    auto *label = window.findChild<QLabel *>(QStringLiteral("storeRangeLabel"));
    // Without setStoreFile there is nothing to read, so the label's notice that only the last hour
    // is shown must appear at once.
    QCOMPARE(label->text(), QStringLiteral("长期历史未开启，只显示最近1小时。"));
    QVERIFY(window.findChild<LatencyChart *>(QStringLiteral("latencyChart"))->bands().isEmpty());
}

void TestStoreViews::farRangeFollowsTheClock()
{
    constexpr qint64 laterMs = 5 * minuteMs;
    QTemporaryDir liveFolder;
    QVERIFY(liveFolder.isValid());
    // Has a store of its own, because it adds samples while a window is open and the shared file
    // must stay as the other tests expect it.
    SampleStore live({liveFolder.path()});
    live.start();
    for (qint64 time = endMs - 60 * minuteMs; time < endMs; time += stepMs)
        live.add(target, time, 500);
    QVERIFY(live.flush());

    HistoryWindow window(target);
    window.setStoreFile(live.path());
    window.showHistory(nullptr, endMs);
    window.show();
    chooseRange(window, QStringLiteral("6 小时"));
    auto *chart = window.findChild<LatencyChart *>(QStringLiteral("latencyChart"));
    QTRY_VERIFY_WITH_TIMEOUT(!chart->bands().isEmpty(), generousMs);
    // The last sample lies 30 s before endMs, so its minute starts one minute before endMs.
    QCOMPARE(chart->bands().last().startMs, endMs - minuteMs);

    for (qint64 time = endMs; time < endMs + laterMs; time += stepMs)
        live.add(target, time, 500);
    QVERIFY(live.flush());
    // Only the time moves on, the range is not chosen again. The new samples were flushed before,
    // so a reading started by this call can find them.
    window.showHistory(nullptr, endMs + laterMs);
    QTRY_COMPARE_WITH_TIMEOUT(chart->bands().last().startMs, endMs + laterMs - minuteMs, generousMs);
    // The 60 minutes from before and the 5 new ones; the 6 hours still reach back past the first
    // sample, so none drops out.
    QCOMPARE(chart->bands().size(), 65);
}

// What the heat map's cell of each minute from fromMs must hold.
static std::vector<int> expectedHeatRow(const QVector<Synthetic> &samples, qint64 fromMs, int columns)
{
    const auto size = std::size_t(columns);
    std::vector<qint64> sent(size, 0), lost(size, 0), sum(size, 0);
    for (const Synthetic &sample : samples) {
        // Division rounds toward zero, so a sample 30 s before fromMs would also land in column 0.
        // The separate test of the time keeps it out.
        const qint64 column = (sample.timeMs - fromMs) / minuteMs;
        if (sample.timeMs < fromMs || column >= columns)
            continue;
        ++sent[std::size_t(column)];
        if (sample.micros < 0)
            ++lost[std::size_t(column)];
        else
            sum[std::size_t(column)] += sample.micros;
    }
    std::vector<int> cells(std::size_t(columns), HeatCells::noSample);
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (sent[column] == 0)
            continue;
        const qint64 answered = sent[column] - lost[column];
        // Half the replies lost is enough for a lost cell, so with two samples a minute one loss
        // decides it. It also keeps a minute without any reply away from the division. Otherwise
        // the cell is the mean in whole microseconds: 326 and 339 give 332.5, rounded to 333.
        cells[column] = lost[column] * 2 >= sent[column]
            ? HeatCells::lostCell
            : int(std::llround(double(sum[column]) / double(answered)));
    }
    return cells;
}

void TestStoreViews::heatMapOverAWeek()
{
    constexpr int shownColumns = 300;
    // Leaves out the alpha byte, so only red, green and blue are compared.
    constexpr QRgb rgbMask = 0xffffff;
    constexpr int weekMinutes = 7 * 24 * 60;
    const QString unknown = QStringLiteral("192.0.2.99");
    TargetHistories histories;
    HeatMapWindow window(histories);
    window.setStoreFile(storeFile);
    window.refresh({target, unknown}, endMs);
    window.show();
    auto *box = window.findChild<QComboBox *>(QStringLiteral("heatMapRangeComboBox"));
    QVERIFY(box);
    const int index = box->findText(QStringLiteral("7 天"));
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    auto *view = window.findChild<StoreHeatView *>(QStringLiteral("storeHeatMapView"));
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(!view->grid().isEmpty(), generousMs);
    QVERIFY(view->isVisible());

    const StoreHeatGrid &grid = view->grid();
    QCOMPARE(grid.columns, weekMinutes);
    QCOMPARE(grid.rows, QStringList({target, unknown}));
    // The minute that begins at endMs is the last column, so the grid ends one minute after endMs.
    // The data fill columns 7199 to 10078 and the last column, 10079, stays empty.
    QCOMPARE(grid.fromMs + qint64(weekMinutes) * minuteMs, endMs + minuteMs);
    const std::vector<int> expected = expectedHeatRow(samples, grid.fromMs, grid.columns);
    int lostCells = 0;
    for (int column = 0; column < grid.columns; ++column) {
        QCOMPARE(grid.at(0, column), expected[std::size_t(column)]);
        // A target the store has never seen keeps its row, with no sample in any cell.
        QCOMPARE(grid.at(1, column), HeatCells::noSample);
        lostCells += grid.at(0, column) == HeatCells::lostCell ? 1 : 0;
    }
    QCOMPARE(lostCells, int(std::count(expected.begin(), expected.end(), HeatCells::lostCell)));
    QVERIFY(lostCells > 0);
    // The minute of a lost reply reads so under the mouse.
    const int lostColumn = int(std::find(expected.begin(), expected.end(), HeatCells::lostCell) - expected.begin());
    QVERIFY(view->describeAt(view->cellCentre(0, lostColumn)).endsWith(QStringLiteral("丢失")));

    // A part in sight far from the start is drawn with its own cells' colours.
    const QPoint first = view->cellCentre(0, grid.columns - shownColumns);
    // Reaches from one pixel left of the first centre to the last centre itself, so each centre
    // sampled below lies inside the picture.
    const QRect part(first.x() - 1, 0, view->cellCentre(0, grid.columns - 1).x() - first.x() + 2, view->height());
    const QImage shown = view->grab(part).toImage();
    for (int column = grid.columns - shownColumns; column < grid.columns; ++column) {
        // Cell centres are in the view's coordinates, the picture starts at the part's corner.
        const QPoint at = view->cellCentre(0, column) - part.topLeft();
        QCOMPARE(shown.pixel(at) & rgbMask, StoreHeatView::colour(grid.at(0, column)) & rgbMask);
    }
}

// Opens a range on the shared store and waits for its bands, so the callers start from a chart
// that is filled and ends at endMs. Returns nullptr if there is no chart or no band comes in time.
LatencyChart *TestStoreViews::openFarRange(HistoryWindow &window, const QString &caption)
{
    window.setStoreFile(storeFile);
    window.showHistory(nullptr, endMs);
    window.show();
    chooseRange(window, caption);
    auto *chart = window.findChild<LatencyChart *>(QStringLiteral("latencyChart"));
    if (chart && !QTest::qWaitFor([chart] { return !chart->bands().isEmpty(); }, generousMs))
        return nullptr;
    return chart;
}

// Over the left or right edge, the period's start or end stays where it is.
void TestStoreViews::wheelZoomsAroundTheCursor()
{
    HistoryWindow window(target);
    LatencyChart *chart = openFarRange(window, QStringLiteral("24 小时"));
    QVERIFY(chart);
    QCOMPARE(chart->shownToMs(), endMs);
    const int middle = chart->height() / 2;
    MouseWheel::turn(chart, QPoint(chart->width() - 1, middle), 2);
    QVERIFY(!chart->followsNow());
    // Each notch leaves 0.8 of the span: two make 24 hours into 15.36, the third below into
    // 12.288.
    QCOMPARE(chart->shownSpan(), qint64(std::llround(dayMs * 0.8 * 0.8)));
    QCOMPARE(chart->shownToMs(), endMs);
    const qint64 fromMs = chart->shownFromMs();
    MouseWheel::turn(chart, QPoint(0, middle), 1);
    QCOMPARE(chart->shownFromMs(), fromMs);
    QCOMPARE(chart->shownSpan(), qint64(std::llround(dayMs * 0.8 * 0.8 * 0.8)));
    // Out again no further than the range chosen, which then follows the clock.
    MouseWheel::turn(chart, QPoint(0, middle), -10);
    // Ten notches out would take 12.288 hours past 100, so the limit of the chosen range is what
    // stops it.
    QCOMPARE(chart->shownSpan(), dayMs);
    QVERIFY(chart->followsNow());
    QCOMPARE(chart->shownToMs(), endMs);
}

// A month is drawn an hour a bucket; zoomed to a few days the store is read
// again for them, minutes a bucket.
void TestStoreViews::zoomBelowTheBandsReadsAgain()
{
    HistoryWindow window(target);
    LatencyChart *chart = openFarRange(window, QStringLiteral("30 天"));
    QVERIFY(chart);
    QCOMPARE(chart->bands().at(1).startMs - chart->bands().at(0).startMs, hourMs);
    MouseWheel::turn(chart, QPoint(chart->width() - 1, chart->height() / 2), 10);
    // Ten notches in leave 0.8^10, about 0.107, of the 30 days: some 3.2 days, still longer than
    // the two days of data.
    const qint64 spanMs = chart->shownSpan();
    QVERIFY(spanMs < 4 * dayMs);
    const qint64 bucketMs = LatencyBand::bucketMsFor(spanMs);
    QVERIFY(bucketMs < hourMs);
    // The hourly bands may still be shown until the new reading arrives, so the spacing is waited
    // for and not just the presence of bands.
    QTRY_COMPARE_WITH_TIMEOUT(chart->bands().at(1).startMs - chart->bands().at(0).startMs, bucketMs, generousMs);
    // Buckets of the period in sight, from its start (the data begin later).
    QVERIFY(chart->bands().first().startMs >= chart->shownFromMs());
    // Below an hour the buckets are counted from the period's start and not from the clock, so the
    // distance must be a whole number of them.
    QCOMPARE((chart->bands().first().startMs - chart->shownFromMs()) % bucketMs, qint64(0));
    auto *label = window.findChild<QLabel *>(QStringLiteral("storeRangeLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("长期历史：每格 %1 分钟的最小–最大范围与平均值").arg(bucketMs / minuteMs));
}

void TestStoreViews::dragPansAndDoubleClickReturns()
{
    HistoryWindow window(target);
    LatencyChart *chart = openFarRange(window, QStringLiteral("24 小时"));
    QVERIFY(chart);
    const QPoint middle(chart->width() / 2, chart->height() / 2);
    // Zooming at the middle trims both ends, which leaves room to drag either way within the 24
    // hours.
    MouseWheel::turn(chart, middle, 3);
    const qint64 spanMs = chart->shownSpan();
    const qint64 toMs = chart->shownToMs();
    // Dragged right: earlier times come into sight, the span stays.
    QTest::mousePress(chart, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, middle + QPoint(100, 0));
    QCOMPARE(chart->shownSpan(), spanMs);
    const qint64 shiftMs = toMs - chart->shownToMs();
    QVERIFY(shiftMs > 0);
    QVERIFY(shiftMs < spanMs);
    // Half as far back, half the shift.
    QTest::mousePress(chart, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, middle - QPoint(50, 0));
    // The second drag starts from the view the first one left, so 100 pixels back in time and 50
    // forward leave half the shift. One millisecond is allowed for rounding.
    QVERIFY(std::abs(toMs - chart->shownToMs() - shiftMs / 2) <= 1);
    QTest::mouseDClick(chart, Qt::LeftButton, Qt::NoModifier, middle);
    QVERIFY(chart->followsNow());
    QCOMPARE(chart->shownSpan(), dayMs);
    QCOMPARE(chart->shownToMs(), endMs);
}

void TestStoreViews::pickedStartShowsThatDay()
{
    HistoryWindow window(target);
    LatencyChart *chart = openFarRange(window, QStringLiteral("24 小时"));
    QVERIFY(chart);
    // A day from 36 hours before the end of the two days of data.
    const qint64 fromMs = endMs - 36 * hourMs;
    auto *edit = window.findChild<QLineEdit *>(QStringLiteral("periodStartEdit"));
    QVERIFY(edit);
    auto *button = window.findChild<QPushButton *>(QStringLiteral("showPeriodButton"));
    QVERIFY(button);
    // No date and time, nothing to show.
    edit->setText(QStringLiteral("2026-13-40 25:00"));
    QVERIFY(!button->isEnabled());
    edit->setText(QDateTime::fromMSecsSinceEpoch(fromMs).toString(PeriodPicker::format));
    // fromMs is a whole minute, so it can pass through the edit's text, written in local time, and
    // come back unchanged.
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!chart->followsNow());
    QCOMPARE(chart->shownFromMs(), fromMs);
    QCOMPARE(chart->shownToMs(), fromMs + dayMs);
    // Read up to the period's end, whose minute starts at the right edge.
    QTRY_COMPARE_WITH_TIMEOUT(chart->bands().last().startMs, fromMs + dayMs, generousMs);
    // The picked day lies wholly within the data, so the first band starts exactly at the period's
    // start.
    QCOMPARE(chart->bands().first().startMs, fromMs);
    // Picked to reach now, it is the range chosen again.
    edit->setText(QDateTime::fromMSecsSinceEpoch(endMs - hourMs).toString(PeriodPicker::format));
    // A day from one hour before endMs would end 23 hours after it, so the chart goes back to
    // following the clock.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(chart->followsNow());
    QCOMPARE(chart->shownToMs(), endMs);
}

void TestStoreViews::reportListsTheWorstFirst()
{
    HistoryWindow window(steady);
    // Without a store file there is nothing to report on, and the button stays disabled.
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("reportButton"))->isEnabled());
    window.setStoreFile(reportFile);
    window.showHistory(nullptr, endMs);
    window.show();
    ReportWindow *report = openReport(window);
    QVERIFY(report);
    auto *table = report->findChild<QTableWidget *>(QStringLiteral("reportTable"));
    // Target, availability, outages, the longest; then the round trip p50
    // and p95 read back from the minutes' histograms, within their 2.5 %.
    const QList<QStringList> expected = {
        {broken, QStringLiteral("99.306"), QStringLiteral("1"), QStringLiteral("10")},
        {slow, QStringLiteral("100.000"), QStringLiteral("0"), QStringLiteral("0")},
        {steady, QStringLiteral("100.000"), QStringLiteral("0"), QStringLiteral("0")},
    };
    // In the order of the rows above. Lost replies have no round trip, so the target with the
    // outage still reads 0.35 ms. The other two tie on availability and outages, and the slower
    // one comes first.
    const double roundTripsMs[] = {0.35, 4.0, 0.3};
    // Slightly more than the histogram's 2.5 %, as a share of each value: 0.35 ms may read from
    // 0.3409 to 0.3591.
    constexpr double histogramError = 0.026;
    QCOMPARE(table->rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        QStringList cells;
        for (int column = 0; column < expected.at(row).size(); ++column)
            cells.append(table->item(row, column)->text());
        QCOMPARE(cells, expected.at(row));
        for (int column : {4, 5}) {
            const double ms = table->item(row, column)->text().toDouble();
            QVERIFY2(qAbs(ms - roundTripsMs[row]) <= roundTripsMs[row] * histogramError,
                     qPrintable(table->item(row, column)->text()));
        }
    }
}

void TestStoreViews::reportExportsItsCsv()
{
    HistoryWindow window(steady);
    window.setStoreFile(reportFile);
    window.showHistory(nullptr, endMs);
    window.show();
    ReportWindow *report = openReport(window);
    QVERIFY(report);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("report.csv"));
    QTest::mouseClick(report->findChild<QPushButton *>(QStringLiteral("exportReportButton")), Qt::LeftButton);
    auto *dialog = report->findChild<QFileDialog *>(QStringLiteral("exportReportDialog"));
    // The click has to return with the dialog still open; one run by a blocking exec() would hold
    // the test here.
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->selectFile(path);
    // QFileDialog makes accept() protected, so it is called through QDialog, where it is public.
    // Being virtual, it still runs the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept();
    QTRY_VERIFY(QFile::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 5); // header, three targets, the last line's end
    QCOMPARE(lines.at(0), QByteArray("target,availability_percent,outages,longest_outage_minutes,p50_ms,p95_ms"));
    // Compared only up to the longest outage, because the percentiles that follow are approximate.
    QVERIFY(lines.at(1).startsWith(broken.toLatin1() + ",99.306,1,10,"));
    QVERIFY(lines.at(2).startsWith(slow.toLatin1() + ",100.000,0,0,"));
    QVERIFY(lines.at(3).startsWith(steady.toLatin1() + ",100.000,0,0,"));
}

// Supplies main() with the application object the widgets need. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestStoreViews)
#include "tst_storeviews.moc"
