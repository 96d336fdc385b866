// SPDX-License-Identifier: MIT
#include "history/reportwindow.h"

#include "dialogs/savefiledialog.h"
#include "history/storereportreader.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Shows availability, outages and round-trip percentiles per target as a table for a chosen period
// and saves them as CSV. Picking a period runs choosePeriod(), which asks the reader for rows;
// they come back through its arrived signal to showRows(), which fills the table and keeps them in
// shown. exportCsv() writes shown, not the table's text, so the export button stays disabled from
// the request until rows have arrived.
constexpr qint64 reportDayMs = 24 * 60 * 60 * 1000;
constexpr double reportMicrosPerMs = 1000.0;
constexpr int reportPercentDecimals = 3;
constexpr int reportMsDecimals = 3;

struct ReportPeriod
{
    const char *caption;
    qint64 spanMs;
};
const ReportPeriod reportPeriods[] = {
    {"最近1天", reportDayMs},
    {"最近7天", 7 * reportDayMs},
};

QString millisecondsText(double micros)
{
    // A negative value leaves the cell blank; 1234 µs becomes "1.234".
    return micros < 0 ? QString() : QString::number(micros / reportMicrosPerMs, 'f', reportMsDecimals);
}

QStringList cellsOf(const StoreReport::Row &row)
{
    // The order must match the headers set in the constructor, as cells are placed by position.
    return {row.target, QString::number(row.availabilityPercent, 'f', reportPercentDecimals),
            QString::number(row.outages), QString::number(row.longestOutageMinutes),
            millisecondsText(row.p50Micros), millisecondsText(row.p95Micros)};
}
} // namespace

ReportWindow::ReportWindow(const QString &file, qint64 now, QWidget *parent)
    : QWidget(parent, Qt::Window),
      storeFile(file),
      nowMs(now),
      periodBox(new QComboBox(this)),
      table(new QTableWidget(this)),
      exportButton(new QPushButton(QStringLiteral("导出 CSV…"), this)),
      statusLabel(new QLabel(this)),
      reader(new StoreReportReader(this))
{
    setObjectName(QStringLiteral("reportWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Keeps this window from counting when Qt decides whether the last window has closed and the
    // application should quit.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("长期历史报告"));
    periodBox->setObjectName(QStringLiteral("reportPeriodComboBox"));
    // The span travels as item data, so choosePeriod() needs just the index. The box is filled
    // before its signal is connected; otherwise the first addItem(), which moves the index from -1
    // to 0, would already start a read.
    for (const ReportPeriod &period : reportPeriods)
        periodBox->addItem(QString::fromUtf8(period.caption), period.spanMs);
    const QStringList headers = {QStringLiteral("目标"), QStringLiteral("可用率 %"), QStringLiteral("中断次数"),
                                 QStringLiteral("最长中断（分钟）"), QStringLiteral("p50 (ms)"),
                                 QStringLiteral("p95 (ms)")};
    table->setObjectName(QStringLiteral("reportTable"));
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    exportButton->setObjectName(QStringLiteral("exportReportButton"));
    exportButton->setEnabled(false);
    statusLabel->setObjectName(QStringLiteral("reportStatusLabel"));

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("时间段"), this));
    controls->addWidget(periodBox);
    controls->addStretch();
    controls->addWidget(exportButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(table, 1);
    layout->addWidget(statusLabel);

    connect(periodBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ReportWindow::choosePeriod);
    connect(reader, &StoreReportReader::arrived, this, &ReportWindow::showRows);
    connect(exportButton, &QPushButton::clicked, this, &ReportWindow::chooseExportFile);
    // Starts the first read, since the connection above reports only later changes.
    choosePeriod(periodBox->currentIndex());
    resize(720, 480);
}

void ReportWindow::choosePeriod(int index)
{
    exportButton->setEnabled(false);
    statusLabel->setText(QStringLiteral("正在生成报告…"));
    // nowMs stays as given at construction, so switching periods moves the start and not the end.
    reader->read(storeFile, nowMs - periodBox->itemData(index).toLongLong(), nowMs);
}

void ReportWindow::showRows(const QVector<StoreReport::Row> &rows)
{
    shown = rows;
    table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        const QStringList cells = cellsOf(rows.at(row));
        // setItem() hands the item to the table, which deletes the one it replaces.
        for (int column = 0; column < cells.size(); ++column)
            table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    exportButton->setEnabled(!rows.isEmpty());
    statusLabel->setText(rows.isEmpty() ? QStringLiteral("这段时间没有样本。")
                                        : QStringLiteral("%1 个目标，最差的在前").arg(rows.size()));
}

void ReportWindow::chooseExportFile()
{
    const QString name = QStringLiteral("zentiro-report-%1.csv")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog *dialog = openSaveFileDialog(
        this, {QStringLiteral("exportReportDialog"), QStringLiteral("导出报告"), QDir(folder).filePath(name),
               QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv")});
    connect(dialog, &QFileDialog::fileSelected, this, &ReportWindow::exportCsv);
}

bool ReportWindow::exportCsv(const QString &path)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failure at
    // any step leaves an existing report as it was. The steps run in order and stop at the first
    // that fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(StoreReport::csv(shown)) < 0 || !file.commit()) {
        statusLabel->setText(QStringLiteral("导出失败：%1").arg(file.errorString()));
        return false;
    }
    // The path goes in last, so a percent sign followed by a digit in it is not taken for a
    // placeholder.
    statusLabel->setText(QStringLiteral("已导出 %1 个目标到 %2").arg(shown.size()).arg(QDir::toNativeSeparators(path)));
    return true;
}
