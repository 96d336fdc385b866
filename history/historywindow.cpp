// SPDX-License-Identifier: MIT
#include "history/historywindow.h"

#include "dialogs/savefiledialog.h"
#include "history/chartscale.h"
#include "history/historycsv.h"
#include "history/historystatistics.h"
#include "history/historytext.h"
#include "history/latencychart.h"
#include "history/outagepaths.h"
#include "history/outages.h"
#include "history/periodpicker.h"
#include "history/reportwindow.h"
#include "history/storerangereader.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Shows one target's samples as a chart, statistics and an outage table, and exports them as CSV.
// showHistory() copies the history and redraws everything from that copy until markDeleted()
// freezes it. Ranges up to the kept hour need the copy alone; for longer ones the reader is asked
// for minutes from the store file, and its arrived signal brings them to showStoredRange(), which
// turns them into bands. The period and bucket last loaded are remembered, so that zooming or
// panning reads again only where needed. The chart's period sets the picker, and a time picked
// there moves the chart.
struct Range
{
    const char *caption;
    qint64 spanMs;
};
// The span travels as the combo box's item data and chooseRange() reads it back from there, so a
// new entry needs no other change.
const Range ranges[] = {
    {"10 分钟", 10 * ChartScale::msPerMinute},
    {"30 分钟", 30 * ChartScale::msPerMinute},
    {"1 小时", 60 * ChartScale::msPerMinute},
    {"6 小时", 6 * 60 * ChartScale::msPerMinute},
    {"24 小时", 24 * 60 * ChartScale::msPerMinute},
    {"7 天", 7 * 24 * 60 * ChartScale::msPerMinute},
    {"30 天", 30 * 24 * 60 * ChartScale::msPerMinute},
};
// Ranges up to this come from the hour kept in memory, longer ones from the store.
constexpr qint64 keptSpanMs = 60 * ChartScale::msPerMinute;
// The outage table's height in rows; more scroll.
constexpr int outageRowsShown = 4;

// The line numbers must match the order of the array in showStatistics(): last samples, last
// period, since the start.
QString statisticsTitle(int line)
{
    switch (line) {
    case 0:
        return QStringLiteral("最近%1次").arg(HistoryStatistics::recentSamples);
    case 1:
        return QStringLiteral("最近%1分钟").arg(HistoryStatistics::recentPeriodMs / ChartScale::msPerMinute);
    default:
        return QStringLiteral("自开始");
    }
}
} // namespace

HistoryWindow::HistoryWindow(const QString &address, QWidget *parent)
    : QWidget(parent, Qt::Window),
      target(address),
      label(address),
      fileNamePart(address),
      targetLabel(new QLabel(QStringLiteral("目标 %1").arg(address), this)),
      chart(new LatencyChart(this)),
      deletedLabel(new QLabel(QStringLiteral("该目标所在的行已删除，此窗口不再更新。"), this)),
      rangeBox(new QComboBox(this)),
      periodPicker(new PeriodPicker(this)),
      rangeReader(new StoreRangeReader(this)),
      storeLabel(new QLabel(this)),
      reportButton(new QPushButton(QStringLiteral("报告…"), this)),
      exportButton(new QPushButton(QStringLiteral("导出 CSV…"), this)),
      exportLabel(new QLabel(this)),
      outageTable(new QTableWidget(this)),
      noOutagesLabel(new QLabel(QStringLiteral("无中断"), this))
{
    setObjectName(QStringLiteral("historyWindow"));
    // Closing deletes the window, which turns the weak pointers held to it null.
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt leaves a window without this attribute out when it decides whether the last one has
    // closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("历史记录 - %1").arg(address));
    chart->setObjectName(QStringLiteral("latencyChart"));
    deletedLabel->setObjectName(QStringLiteral("deletedLabel"));
    deletedLabel->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    deletedLabel->hide();
    rangeBox->setObjectName(QStringLiteral("rangeComboBox"));
    // The first entry added becomes the current one. The signal is connected further down, so
    // chooseRange() does not run during construction.
    for (const Range &range : ranges)
        rangeBox->addItem(QString::fromUtf8(range.caption), range.spanMs);
    storeLabel->setObjectName(QStringLiteral("storeRangeLabel"));
    storeLabel->hide();
    reportButton->setObjectName(QStringLiteral("reportButton"));
    // A report needs the store, so the button waits for setStoreFile() to bring a path.
    reportButton->setEnabled(false);
    exportButton->setObjectName(QStringLiteral("exportCsvButton"));
    exportLabel->setObjectName(QStringLiteral("exportLabel"));
    exportLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *controls = new QHBoxLayout;
    targetLabel->setObjectName(QStringLiteral("targetLabel"));
    controls->addWidget(targetLabel);
    controls->addStretch();
    controls->addWidget(new QLabel(QStringLiteral("时间范围"), this));
    controls->addWidget(rangeBox);
    controls->addWidget(periodPicker);
    controls->addWidget(exportButton);
    controls->addWidget(reportButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(deletedLabel);
    layout->addWidget(storeLabel);
    layout->addWidget(chart, 1);
    layout->addWidget(buildStatistics());
    layout->addWidget(buildOutages());
    layout->addWidget(exportLabel);

    connect(rangeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &HistoryWindow::chooseRange);
    connect(rangeReader, &StoreRangeReader::arrived, this, &HistoryWindow::showStoredRange);
    connect(chart, &LatencyChart::periodChanged, this, &HistoryWindow::followPeriod);
    connect(periodPicker, &PeriodPicker::chosen, this, &HistoryWindow::showPeriodFrom);
    connect(exportButton, &QPushButton::clicked, this, &HistoryWindow::chooseExportFile);
    connect(reportButton, &QPushButton::clicked, this, &HistoryWindow::openReport);
    // Draws the empty history once, so that the cells have texts and the outage table gives way to
    // its label before the first showHistory().
    chart->setHistory(&shown, nowMs);
    showStatistics();
    showOutages();
    resize(760, 640);
}

QWidget *HistoryWindow::buildStatistics()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("statistics"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    const QStringList headers = HistoryText::tableHeaders();
    for (int column = 0; column < headers.size(); ++column)
        grid->addWidget(new QLabel(headers.at(column), box), 0, column + 1, Qt::AlignRight);
    for (int line = 0; line < 3; ++line) {
        grid->addWidget(new QLabel(statisticsTitle(line), box), line + 1, 0);
        QList<QLabel *> cells;
        for (int column = 0; column < headers.size(); ++column) {
            auto *cell = new QLabel(box);
            cell->setObjectName(QStringLiteral("statistics_%1_%2").arg(line).arg(column));
            grid->addWidget(cell, line + 1, column + 1, Qt::AlignRight);
            cells.append(cell);
        }
        statisticsCells.append(cells);
    }
    return box;
}

QWidget *HistoryWindow::buildOutages()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("outages"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("最近1小时的中断"), box));
    const QStringList headers = HistoryText::outageHeaders();
    // The table and the label were made in the constructor with the window as parent; they move
    // into the box here.
    outageTable->setParent(box);
    outageTable->setObjectName(QStringLiteral("outageTable"));
    outageTable->setColumnCount(headers.size());
    outageTable->setHorizontalHeaderLabels(headers);
    outageTable->verticalHeader()->hide();
    outageTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    outageTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outageTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Header, four rows and the frame at top and bottom: with a header of 25, rows of 30 and a
    // frame of 1 that is 25 + 120 + 2 = 147 pixels.
    outageTable->setFixedHeight(outageTable->horizontalHeader()->sizeHint().height()
                                + outageRowsShown * outageTable->verticalHeader()->defaultSectionSize()
                                + 2 * outageTable->frameWidth());
    noOutagesLabel->setParent(box);
    noOutagesLabel->setObjectName(QStringLiteral("noOutagesLabel"));
    layout->addWidget(outageTable);
    layout->addWidget(noOutagesLabel);
    return box;
}

void HistoryWindow::showHistory(const SampleHistory *history, qint64 now)
{
    if (deleted)
        return;
    // A copy, so the window can go on showing and exporting the samples after the store has
    // dropped them. Null becomes an empty history.
    shown = history ? *history : SampleHistory();
    nowMs = now;
    // The chart is handed the window's own copy, not the store's history.
    chart->setHistory(&shown, nowMs);
    // A far range follows the clock a minute at a time, read again from the store.
    if (showsStoredRange() && chart->followsNow() && nowMs - readUpToMs >= ChartScale::msPerMinute)
        readStoredRange();
    showStatistics();
    showOutages();
}

void HistoryWindow::setStoreFile(const QString &path)
{
    // Starts no read by itself; an empty path turns far ranges and the report off.
    storeFile = path;
    reportButton->setEnabled(!storeFile.isEmpty());
}

void HistoryWindow::openReport()
{
    // nowMs is 0 until the first showHistory(), so the system clock stands in.
    auto *report = new ReportWindow(storeFile, nowMs > 0 ? nowMs : QDateTime::currentMSecsSinceEpoch(), this);
    report->show();
}

void HistoryWindow::chooseRange(int index)
{
    const qint64 spanMs = rangeBox->itemData(index).toLongLong();
    // The span is set first, because shownFromMs() on the next line depends on it.
    chart->setSpan(spanMs);
    periodPicker->setStart(chart->shownFromMs());
    // An answer still under way belongs to the former range and would otherwise put its bands over
    // the new one.
    rangeReader->cancel();
    chart->setBands({}, 0);
    storeLabel->setVisible(spanMs > keptSpanMs);
    // One hour equals keptSpanMs and still comes from memory; six hours is the first range that
    // needs the store.
    if (spanMs <= keptSpanMs)
        return;
    if (storeFile.isEmpty()) {
        storeLabel->setText(QStringLiteral("长期历史未开启，只显示最近1小时。"));
        return;
    }
    storeLabel->setText(QStringLiteral("正在读取长期历史…"));
    readStoredRange();
}

bool HistoryWindow::showsStoredRange() const
{
    return !storeFile.isEmpty() && chart->span() > keptSpanMs;
}

void HistoryWindow::readStoredRange()
{
    // showHistory() counts the next minute from this time: after a read at 600000 ms, a call at
    // 659000 reads nothing and one at 660000 reads again.
    readUpToMs = nowMs > 0 ? nowMs : QDateTime::currentMSecsSinceEpoch();
    rangeReader->read(storeFile, target, readUpToMs - chart->span(), readUpToMs);
}

void HistoryWindow::showStoredRange(const QVector<MinuteAggregate> &minutes, qint64 fromMs, qint64 toMs)
{
    const qint64 bucketMs = LatencyBand::bucketMsFor(toMs - fromMs);
    const QVector<LatencyBand> bands =
        LatencyBand::of(minutes, LatencyBand::originFor(fromMs, toMs - fromMs), bucketMs);
    chart->setBands(bands, bucketMs);
    // Recorded even when no bands came back, so panning inside an empty period does not read it
    // again and again.
    loadedFromMs = fromMs;
    loadedToMs = toMs;
    loadedBucketMs = bucketMs;
    storeLabel->setText(bands.isEmpty() ? QStringLiteral("长期历史中没有这段时间的样本。")
                                        : QStringLiteral("长期历史：每格 %1 分钟的最小–最大范围与平均值")
                                              .arg(bucketMs / ChartScale::msPerMinute));
}

// Zoomed or panned with the mouse: a far range is read again for the period
// in sight where the bands on show are too coarse for it or do not cover it.
void HistoryWindow::followPeriod(qint64 fromMs, qint64 toMs)
{
    // The picker follows for near ranges too, hence before the early return.
    periodPicker->setStart(fromMs);
    if (!showsStoredRange())
        return;
    // While following now, the read always ends at the current time, and readStoredRange() also
    // moves the mark for the next minute.
    if (chart->followsNow()) {
        readStoredRange();
        return;
    }
    // With bands of 4 minutes loaded, zooming in until 1-minute buckets fit reads again, while
    // panning within the loaded period at the same zoom does not.
    if (LatencyBand::bucketMsFor(toMs - fromMs) < loadedBucketMs || fromMs < loadedFromMs || toMs > loadedToMs)
        rangeReader->read(storeFile, target, fromMs, toMs);
}

// The chosen range's length from a time picked; one reaching now is the range itself.
void HistoryWindow::showPeriodFrom(qint64 fromMs)
{
    const qint64 spanMs = chart->span();
    // With a span of 60 minutes, a start 30 minutes ago would end in the future, so the chart
    // follows now; a start 90 minutes ago shows the period up to 30 minutes ago.
    if (fromMs + spanMs >= nowMs)
        chart->followNow();
    else
        chart->showPeriod(fromMs, fromMs + spanMs);
    // Asks the chart for its period, since after followNow() it need not begin at the time picked.
    followPeriod(chart->shownFromMs(), chart->shownToMs());
}

void HistoryWindow::setOutageRules(const StateRules &rules)
{
    outageRules = rules;
    showOutages();
}

void HistoryWindow::setOutagePaths(const QVector<OutagePath> &paths)
{
    if (!deleted)
        tracedPaths = paths;
}

void HistoryWindow::showOutages()
{
    // Worked out afresh from the whole copy each time, so changed rules apply to past samples too.
    const QVector<Outage> outages = findOutages(shown, outageRules);
    chart->setOutages(outages);
    QList<QStringList> rows;
    bool traced = false;
    for (int row = 0; row < outages.size(); ++row) {
        // Reverses the order of findOutages(): of three outages, row 0 shows index 2.
        const Outage &outage = outages.at(outages.size() - 1 - row);
        rows.append(HistoryText::outageCells(outage, nowMs));
        const OutagePath *path = OutagePaths::during(tracedPaths, outage);
        // Added even when no path was found, so every row has a text for the extra column. Without
        // that column the loop below stops at the headers and leaves it out.
        rows.last().append(path ? path->text() : QString());
        traced = traced || path;
    }
    // The last answering hop has a column only where an outage was traced.
    QStringList headers = HistoryText::outageHeaders();
    if (traced)
        headers.append(QStringLiteral("最后应答"));
    // The headers change only when the extra column comes or goes.
    if (outageTable->columnCount() != headers.size()) {
        outageTable->setColumnCount(headers.size());
        outageTable->setHorizontalHeaderLabels(headers);
    }
    // Texts change in place, so that the scrolling stays.
    outageTable->setRowCount(outages.size());
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < headers.size(); ++column) {
            // Rows or columns just added have no items yet; they are made here.
            if (QTableWidgetItem *item = outageTable->item(row, column))
                item->setText(rows.at(row).at(column));
            else
                outageTable->setItem(row, column, new QTableWidgetItem(rows.at(row).at(column)));
        }
    }
    outageTable->setHidden(outages.isEmpty());
    noOutagesLabel->setHidden(!outages.isEmpty());
}

void HistoryWindow::markDeleted()
{
    // From here on showHistory() and setOutagePaths() do nothing, while choosing a range and
    // exporting still work on the samples kept.
    deleted = true;
    deletedLabel->show();
    setWindowTitle(QStringLiteral("历史记录 - %1（已删除）").arg(label));
}

void HistoryWindow::setLabel(const QString &newLabel, const QString &newFileNamePart)
{
    // Stored before the comparison, as it can change while the label stays the same.
    fileNamePart = newFileNamePart;
    if (newLabel == label)
        return;
    label = newLabel;
    targetLabel->setText(QStringLiteral("目标 %1").arg(label));
    // A label set after the deletion must keep the mark in the title.
    setWindowTitle(deleted ? QStringLiteral("历史记录 - %1（已删除）").arg(label)
                           : QStringLiteral("历史记录 - %1").arg(label));
}

void HistoryWindow::showStatistics()
{
    const LatencyStatistics lines[] = {
        HistoryStatistics::lastSamples(shown),
        HistoryStatistics::lastPeriod(shown, nowMs),
        shown.sinceStart(),
    };
    for (int line = 0; line < 3; ++line) {
        const QStringList texts = HistoryText::tableCells(lines[line]);
        // Relies on tableCells() giving no more texts than tableHeaders() has columns, since the
        // cells were made from the headers.
        for (int column = 0; column < texts.size(); ++column)
            statisticsCells.at(line).at(column)->setText(texts.at(column));
    }
}

void HistoryWindow::chooseExportFile()
{
    // Both parts go in with one arg() call, so a percent sign in the target's name is not taken
    // for a placeholder.
    const QString name = QStringLiteral("zentiro-%1-%2.csv")
                             .arg(fileNamePart, QDateTime::currentDateTime().toString(
                                              QStringLiteral("yyyyMMdd-HHmmss")));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog *dialog = openSaveFileDialog(
        this, { QStringLiteral("exportCsvDialog"), QStringLiteral("导出 CSV"), QDir(folder).filePath(name),
                QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv") });
    // The export runs once a file is picked, and writes the samples shown at that moment, not
    // those from when the dialog opened.
    connect(dialog, &QFileDialog::fileSelected, this, &HistoryWindow::exportCsv);
}

bool HistoryWindow::exportCsv(const QString &path)
{
    QString error;
    // Writes the samples held in memory, even while the chart shows bands from the store.
    if (!HistoryCsv::write(shown, path, &error)) {
        exportLabel->setText(QStringLiteral("导出失败：%1").arg(error));
        return false;
    }
    // The path is filled in last, so a percent sign in it is not replaced.
    exportLabel->setText(QStringLiteral("已导出 %1 个样本到 %2")
                             .arg(shown.size())
                             .arg(QDir::toNativeSeparators(path)));
    return true;
}
