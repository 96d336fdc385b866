// SPDX-License-Identifier: MIT
#include "history/storeheatview.h"

#include "history/chartscale.h"
#include "history/heatcells.h"
#include "history/historytext.h"
#include "history/latencycolours.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <vector>

namespace {
// Paints a grid of minute cells with row labels and a time axis, and reports the cell under the
// mouse as text. setGrid() does the costly part once: it turns each cell into one pixel of image
// and sizes the widget. paintEvent() then stretches the part of the image in sight. mapRect()
// gives the cell area to painting, axis and mouse lookup alike, so a change to its geometry moves
// them together.
constexpr int labelGap = 8;
constexpr int fineStepMicros = 10;
constexpr int fineSteps = 1000;
constexpr int minimumLabelWidth = 40;
constexpr int mapTopMargin = 10;
constexpr int axisHeight = 26;
constexpr int mapRightMargin = 24;
constexpr int labelHeight = 16;
constexpr int labelSpacing = 24;
constexpr int tickLength = 4;
constexpr int tickLabelWidth = 90;
constexpr int wideCellsUpTo = 360; // columns drawn two pixels wide
constexpr double microsPerMs = 1000.0;
constexpr int minutesPerHour = 60;
constexpr int minutesPerDay = 24 * minutesPerHour;

// A mark every hour for up to 6 hours, every 4 up to a day, else every day.
int tickMinutes(int columns)
{
    // Examples: 360 columns give 60, 1440 give 240, and a week's 10080 give 1440.
    return columns <= 6 * minutesPerHour ? minutesPerHour
                                         : columns <= minutesPerDay ? 4 * minutesPerHour : minutesPerDay;
}

QString cellText(int value)
{
    // Must come first, as the next check takes any other negative value for a lost cell.
    if (value == HeatCells::noSample)
        return QStringLiteral("无样本");
    if (value < 0)
        return QStringLiteral("丢失");
    return HistoryText::milliseconds(value / microsPerMs);
}
} // namespace

StoreHeatView::StoreHeatView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("storeHeatMapView"));
    // Without tracking, move events come only while a button is held, and hovered() would stay
    // silent until then.
    setMouseTracking(true);
}

QRgb StoreHeatView::colourOf(int micros)
{
    // A logarithmic scale from 0 at 0 ms to 1 at scaleTopMs; adding 1 inside the logarithm keeps 0
    // ms finite, and slower values share the top colour.
    const double ms = qMin(micros / microsPerMs, double(LatencyColours::scaleTopMs));
    return LatencyColours::atPosition(std::log1p(ms) / std::log1p(double(LatencyColours::scaleTopMs)));
}

// A week of cells is millions of them: looked up rather than computed, in
// 10 µs steps below 10 ms and 1 ms steps above, finer than the scale shows.
QRgb StoreHeatView::colour(int cell)
{
    if (cell < 0)
        return LatencyColours::cell(cell);
    static const std::vector<QRgb> fine = [] {
        std::vector<QRgb> table(fineSteps);
        for (int step = 0; step < fineSteps; ++step)
            table[std::size_t(step)] = colourOf(step * fineStepMicros);
        return table;
    }();
    static const std::vector<QRgb> coarse = [] {
        std::vector<QRgb> table(LatencyColours::scaleTopMs + 1);
        for (int ms = 0; ms <= LatencyColours::scaleTopMs; ++ms)
            table[std::size_t(ms)] = colourOf(ms * int(microsPerMs));
        return table;
    }();
    // 9994 µs takes fine[999]; 12700 µs takes coarse[12]. The cap below sends anything past the
    // top to the last entry.
    if (cell < fineSteps * fineStepMicros)
        return fine[std::size_t(cell / fineStepMicros)];
    return coarse[std::size_t(qMin(cell / int(microsPerMs), LatencyColours::scaleTopMs))];
}

void StoreHeatView::setGrid(const StoreHeatGrid &grid, const QStringList &labels)
{
    cells = grid;
    // A label list of the wrong length is ignored as a whole, so rowLabels can be indexed by any
    // row.
    rowLabels = labels.size() == grid.rows.size() ? labels : grid.rows;
    const QFontMetrics metrics(font());
    labelWidth = minimumLabelWidth;
    for (const QString &label : qAsConst(rowLabels))
        labelWidth = qMax(labelWidth, metrics.horizontalAdvance(label) + 2 * labelGap);
    image = grid.isEmpty() ? QImage() : QImage(grid.columns, grid.rows.size(), QImage::Format_RGB32);
    // Walks the flat cells in step with the pixels without bounds checks, so the grid must hold
    // rows times columns values. An empty grid gives a null image of height 0 and skips the loop.
    const int *cell = cells.cells.constData();
    for (int row = 0; row < image.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int column = 0; column < grid.columns; ++column)
            line[column] = colour(*cell++);
    }
    resize(sizeHint());
    updateGeometry();
    update();
}

int StoreHeatView::cellWidth() const
{
    return cells.columns <= wideCellsUpTo ? 2 : 1;
}

int StoreHeatView::rowHeight() const
{
    const int count = cells.rows.size();
    return count <= 32 ? 16 : count <= 96 ? 6 : 3;
}

QRect StoreHeatView::mapRect() const
{
    return {labelWidth, mapTopMargin, cells.columns * cellWidth(), int(cells.rows.size()) * rowHeight()};
}

QSize StoreHeatView::sizeHint() const
{
    const QRect map = mapRect();
    // QRect's right() and bottom() name the last pixel inside, hence the + 1.
    return {map.right() + 1 + mapRightMargin, map.bottom() + 1 + axisHeight};
}

void StoreHeatView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    if (image.isNull())
        return;
    // Only the cells in sight: a week is ten thousand columns.
    const QRect map = mapRect();
    const QRect shown = map & event->rect();
    if (!shown.isEmpty()) {
        // Rounds the exposed area out to whole cells, so that each image pixel still covers
        // exactly one cell. With cells 2 pixels wide, an area starting 5 pixels into the map
        // starts at column 2 and is drawn from pixel 4.
        const int firstColumn = (shown.left() - map.left()) / cellWidth();
        const int lastColumn = (shown.right() - map.left()) / cellWidth();
        const int firstRow = (shown.top() - map.top()) / rowHeight();
        const int lastRow = (shown.bottom() - map.top()) / rowHeight();
        const QRect source(firstColumn, firstRow, lastColumn - firstColumn + 1, lastRow - firstRow + 1);
        const QRect target(map.left() + firstColumn * cellWidth(), map.top() + firstRow * rowHeight(),
                           source.width() * cellWidth(), source.height() * rowHeight());
        painter.drawImage(target, image, source);
    }
    drawRowLabels(painter);
    drawTimeAxis(painter);
}

void StoreHeatView::drawRowLabels(QPainter &painter) const
{
    const QRect map = mapRect();
    const int height = rowHeight();
    // Rows per label, rounded up so that labels keep their spacing: a height of 3 needs at least 8
    // rows, a height of 16 at least 2.
    const int every = ChartScale::roundStepAtLeast((labelSpacing + height - 1) / height);
    painter.setPen(palette().color(QPalette::WindowText));
    for (int row = 0; row < cells.rows.size(); row += every) {
        const int centre = map.top() + row * height + height / 2;
        const QRect box(0, centre - labelHeight / 2, labelWidth - labelGap, labelHeight);
        painter.drawLine(labelWidth - labelGap / 2, centre, labelWidth - 1, centre);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, rowLabels.at(row));
    }
}

void StoreHeatView::drawTimeAxis(QPainter &painter) const
{
    const QRect map = mapRect();
    const int tick = tickMinutes(cells.columns);
    const QString format = tick < minutesPerDay ? QStringLiteral("MM-dd HH:mm") : QStringLiteral("MM-dd");
    const qint64 firstMinute = cells.fromMs / MinuteAggregate::minuteMs;
    // Marks on whole hours or days of local time.
    const int offsetMinutes = QDateTime::fromMSecsSinceEpoch(cells.fromMs).offsetFromUtc() / 60;
    // Columns to the first mark. With a tick of 240 and a start 50 local minutes past a mark this
    // is 190; the outer remainder turns a full 240 into 0 when the grid starts on a mark.
    int column = int((tick - (firstMinute + offsetMinutes) % tick) % tick);
    for (; column <= cells.columns; column += tick) {
        const int x = map.left() + column * cellWidth();
        painter.drawLine(x, map.bottom() + 1, x, map.bottom() + tickLength);
        const QString label = QDateTime::fromMSecsSinceEpoch(cells.fromMs + column * MinuteAggregate::minuteMs)
                                  .toString(format);
        painter.drawText(QRect(x - tickLabelWidth / 2, map.bottom() + tickLength + 2, tickLabelWidth,
                               axisHeight - tickLength - 2),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

QString StoreHeatView::describeAt(const QPoint &point) const
{
    const QRect map = mapRect();
    if (image.isNull() || !map.contains(point))
        return QString();
    const int row = (point.y() - map.top()) / rowHeight();
    const int column = (point.x() - map.left()) / cellWidth();
    const QString time = QDateTime::fromMSecsSinceEpoch(cells.fromMs + column * MinuteAggregate::minuteMs)
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The three values go in with one call, so a label containing %2 is not expanded.
    return QStringLiteral("%1  %2  %3").arg(rowLabels.at(row), time, cellText(cells.at(row, column)));
}

QPoint StoreHeatView::cellCentre(int row, int column) const
{
    const QRect map = mapRect();
    // describeAt() on this point finds the same cell at either cell width: the half is 1 for 2
    // pixels and 0 for 1.
    return {map.left() + column * cellWidth() + cellWidth() / 2, map.top() + row * rowHeight() + rowHeight() / 2};
}

void StoreHeatView::mouseMoveEvent(QMouseEvent *event)
{
    emit hovered(describeAt(event->pos()));
    QWidget::mouseMoveEvent(event);
}

void StoreHeatView::leaveEvent(QEvent *event)
{
    // No move event follows once the mouse is outside, so the empty text is sent here.
    emit hovered(QString());
    QWidget::leaveEvent(event);
}
