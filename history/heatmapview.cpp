// SPDX-License-Identifier: MIT
#include "history/heatmapview.h"

#include "history/chartscale.h"
#include "history/heatcells.h"
#include "history/historytext.h"
#include "history/latencycolours.h"
#include "history/targethistories.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <cstring>

namespace {
// Draws the per-second latency map from the shared histories and keeps it current cheaply.
// refresh() is the entry: a new set of rows goes through rebuild(), which measures labels, renders
// them to a pixmap and computes the whole image, while a mere step in time goes through advance(),
// which shifts the image and recomputes only its right end. Painting, hover text and cellCentre()
// share one geometry, mapRect() together with lastSecond as the second of the rightmost column.
// Labels must be measured before that geometry is used, because labelWidth is the map's left edge.
constexpr int labelGap = 8;
constexpr int minimumLabelWidth = 40;
constexpr int mapTopMargin = 10;
constexpr int axisHeight = 26;
constexpr int mapRightMargin = 24;
constexpr int defaultMinutes = 10;
constexpr int labelHeight = 16;
// Row labels stand at least this far apart, every 1, 2, 5, 10, ... rows.
constexpr int labelSpacing = 24;

// Rounds the division up, then to a round step: rows of 16 pixels need 39 / 16 = 2 rows between
// labels, rows of 6 need 29 / 6 = 4, which becomes 5.
int labelEvery(int rowHeight)
{
    return ChartScale::roundStepAtLeast((labelSpacing + rowHeight - 1) / rowHeight);
}

QString cellText(int value)
{
    // noSample is the smallest int and so negative as well; it must be tested before the check for
    // a loss.
    if (value == HeatCells::noSample)
        return QStringLiteral("无样本");
    if (value < 0)
        return QStringLiteral("丢失");
    return HistoryText::milliseconds(value);
}
} // namespace

HeatMapView::HeatMapView(const TargetHistories &targetHistories, QWidget *parent)
    : QWidget(parent), histories(targetHistories), rangeMinutes(defaultMinutes)
{
    setObjectName(QStringLiteral("heatMapView"));
    // Qt no longer clears the background, so paintEvent() has to fill every exposed pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is held, and hovered() would stay silent.
    setMouseTracking(true);
}

void HeatMapView::setMinutes(int minutes)
{
    // Below one minute there would be no columns. An unchanged value returns early to spare a full
    // recomputation.
    if (minutes == rangeMinutes || minutes < 1)
        return;
    rangeMinutes = minutes;
    rebuild();
}

int HeatMapView::cellWidth() const
{
    return rangeMinutes <= 5 ? 2 : 1;
}

// Rows get thinner as their number grows: 32 rows take 512 pixels, 96 rows take 576, and beyond
// that each takes 3.
int HeatMapView::rowHeight() const
{
    const int count = rows.size();
    return count <= 32 ? 16 : count <= 96 ? 6 : 3;
}

// Excludes labels and axis. QRect::right() and bottom() name the last pixel inside, hence the + 1
// wherever the callers mean the edge beyond it.
QRect HeatMapView::mapRect() const
{
    return {labelWidth, mapTopMargin, columns() * cellWidth(), int(rows.size()) * rowHeight()};
}

QSize HeatMapView::sizeHint() const
{
    const QRect map = mapRect();
    return {map.right() + 1 + mapRightMargin, map.bottom() + 1 + axisHeight};
}

void HeatMapView::refresh(const QStringList &addresses, qint64 nowMs, const QStringList &labels)
{
    const qint64 nowSecond = HeatCells::secondOf(nowMs);
    // A list of another length cannot be matched to the rows, so the addresses stand in. This
    // keeps rowLabels as long as rows, which the rowLabels.at(row) calls rely on.
    const QStringList shownLabels = labels.size() == addresses.size() ? labels : addresses;
    // The image is null before the first refresh and also while there are no rows, so both cases
    // take the full path.
    if (addresses != rows || image.isNull()) {
        rows = addresses;
        rowLabels = shownLabels;
        lastSecond = nowSecond;
        rebuild();
        return;
    }
    if (shownLabels != rowLabels) {
        rowLabels = shownLabels;
        relabel();
    }
    advance(nowSecond);
}

// Widens the label column to the longest label plus a gap on each side, but never below
// minimumLabelWidth. Callers must follow with renderRowLabels() and a resize, since the map's left
// edge moves with it.
void HeatMapView::measureLabels()
{
    const QFontMetrics metrics(font());
    labelWidth = minimumLabelWidth;
    for (const QString &label : qAsConst(rowLabels))
        labelWidth = qMax(labelWidth, metrics.horizontalAdvance(label) + 2 * labelGap);
}

// Only the labels changed (a name): the cells stay, the map may move.
void HeatMapView::relabel()
{
    measureLabels();
    renderRowLabels();
    resize(sizeHint());
    updateGeometry();
    update();
}

void HeatMapView::rebuild()
{
    measureLabels();
    renderRowLabels();
    // A new QImage has undefined pixels; computing all columns right after it sets each one.
    image = rows.isEmpty() ? QImage() : QImage(columns(), rows.size(), QImage::Format_RGB32);
    computeColumns(0, columns());
    resize(sizeHint());
    updateGeometry();
    update();
}

void HeatMapView::advance(qint64 nowSecond)
{
    const qint64 shift = nowSecond - lastSecond;
    // When the clock went back, or on by the whole width (600 seconds for 10 minutes), no column
    // can be reused.
    if (shift < 0 || shift >= columns()) {
        lastSecond = nowSecond;
        rebuild();
        return;
    }
    const int moved = int(shift);
    if (moved > 0) {
        const int kept = columns() - moved;
        // Shifts each row left by the elapsed seconds. Source and destination overlap, so memmove
        // is needed rather than memcpy.
        for (int row = 0; row < image.height(); ++row) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
            std::memmove(line, line + moved, std::size_t(kept) * sizeof(QRgb));
        }
    }
    lastSecond = nowSecond;
    // New results can change their own seconds, and the seconds the result
    // before them had filled: nothing earlier than holdSeconds before the
    // previous newest second.
    const int changed = qMin(columns(), moved + HeatCells::holdSeconds + 1);
    // One second on, with a hold of 3, this recomputes 5 columns: the new second and the 4 before
    // it. With no second elapsed it still redoes the last 4, as a result may have arrived within
    // the current second.
    computeColumns(columns() - changed, changed);

    const QRect map = mapRect();
    const int width = cellWidth();
    if (moved > 0) {
        // Moves the pixels already on screen by the same distance as the image, so only the
        // changed right end needs painting.
        scroll(-moved * width, 0, map);
        // Row labels drawn over the cells (scrolled sideways) moved with them.
        if (labelStrip().left() > 0)
            update(labelStrip());
    }
    update(QRect(map.right() + 1 - changed * width, map.top(), changed * width, map.height()));
}

// Recomputes count columns from firstColumn on for every row. lastSecond must already be the new
// newest second, and the range must lie within the image, since pixels are written straight into
// its lines.
void HeatMapView::computeColumns(int firstColumn, int count)
{
    if (image.isNull() || count <= 0)
        return;
    cells.resize(std::size_t(count));
    // The last column, columns() - 1, is lastSecond. With 600 columns, column 595 is therefore
    // lastSecond - 4.
    const qint64 firstSecond = lastSecond - columns() + 1 + firstColumn;
    for (int row = 0; row < rows.size(); ++row) {
        if (const SampleHistory *history = histories.find(rows.at(row)))
            HeatCells::fill(*history, firstSecond, cells.data(), count);
        else
            std::fill(cells.begin(), cells.end(), HeatCells::noSample);
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row)) + firstColumn;
        for (int column = 0; column < count; ++column)
            line[column] = LatencyColours::cell(cells[std::size_t(column)]);
    }
}

void HeatMapView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().window());

    const QRect map = mapRect();
    const QRect target = exposed & map;
    if (!image.isNull() && !target.isEmpty()) {
        const int width = cellWidth();
        const int height = rowHeight();
        // The exposed area is widened to whole cells so the image is scaled by an exact factor.
        // With cells 2 pixels wide, exposed offsets 3 to 6 give columns 1 to 3, drawn at offsets 2
        // to 7.
        const int firstColumn = (target.left() - map.left()) / width;
        const int lastColumn = (target.right() - map.left()) / width;
        const int firstRow = (target.top() - map.top()) / height;
        const int lastRow = (target.bottom() - map.top()) / height;
        const QRect source(firstColumn, firstRow, lastColumn - firstColumn + 1,
                           lastRow - firstRow + 1);
        const QRect destination(map.left() + firstColumn * width, map.top() + firstRow * height,
                                source.width() * width, source.height() * height);
        painter.drawImage(destination, image, source);
    }
    // Labels come after the image because the strip may lie over the cells.
    const QRect labels = labelStrip();
    if (exposed.intersects(labels))
        drawRowLabels(painter, labels);
    if (exposed.bottom() > map.bottom())
        drawTimeAxis(painter);
}

QRect HeatMapView::labelStrip() const
{
    // At the left of what is in sight, so the addresses stay readable when
    // the map is scrolled sideways.
    return {qMax(0, visibleRegion().boundingRect().left()), 0, labelWidth, height()};
}

void HeatMapView::drawRowLabels(QPainter &painter, const QRect &strip) const
{
    // The label pixmap is transparent between its texts, so cells under a strip moved sideways
    // would show through. At the left edge paintEvent() has already laid the background.
    if (strip.left() > 0)
        painter.fillRect(strip, palette().window());
    painter.drawPixmap(strip.left(), 0, labelPixmap);
}

void HeatMapView::renderRowLabels()
{
    // Drawn once per set of rows: texts cost far more than the cells.
    const QRect map = mapRect();
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels but drawn in logical ones, which keeps text sharp on scaled screens.
    // The extra labelHeight leaves room for a last label reaching below a thin row.
    QPixmap pixmap(QSize(labelWidth, map.bottom() + labelHeight) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int height = rowHeight();
    const int every = labelEvery(height);
    for (int row = 0; row < rows.size(); row += every) {
        const int centre = map.top() + row * height + height / 2;
        const QRect box(0, centre - labelHeight / 2, labelWidth - labelGap, labelHeight);
        painter.drawLine(labelWidth - labelGap / 2, centre, labelWidth - 1, centre);
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, rowLabels.at(row));
    }
    painter.end();
    labelPixmap = pixmap;
}

void HeatMapView::changeEvent(QEvent *event)
{
    // Font and text colour are baked into labelPixmap, and the font also decides labelWidth, so a
    // repaint alone would not do.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        rebuild();
    QWidget::changeEvent(event);
}

void HeatMapView::drawTimeAxis(QPainter &painter) const
{
    const QRect map = mapRect();
    const int tick = rangeMinutes <= 5 ? 1 : rangeMinutes <= 10 ? 2 : rangeMinutes <= 30 ? 5 : 10;
    painter.setPen(palette().color(QPalette::WindowText));
    for (int minutes = 0; minutes <= rangeMinutes; minutes += tick) {
        // Ticks count back from the newest second at the right edge: in the 10 minute range, with
        // cells one pixel wide, "-2 分钟" stands 120 pixels left of it.
        const int x = map.right() - minutes * ChartScale::secondsPerMinute * cellWidth();
        painter.drawLine(x, map.bottom() + 1, x, map.bottom() + 5);
        const QString label = minutes == 0 ? QStringLiteral("现在")
                                           : QStringLiteral("-%1 分钟").arg(minutes);
        painter.drawText(QRect(x - 40, map.bottom() + 6, 80, axisHeight - 6),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

QString HeatMapView::describeAt(const QPoint &point) const
{
    const QRect map = mapRect();
    if (image.isNull() || !map.contains(point))
        return QString();
    const int row = (point.y() - map.top()) / rowHeight();
    // The inverse of cellCentre(). The value is then read from the history rather than from the
    // image, which holds only colours.
    const qint64 second = lastSecond - columns() + 1 + (point.x() - map.left()) / cellWidth();
    const SampleHistory *history = histories.find(rows.at(row));
    const int value = history ? HeatCells::cell(*history, second) : HeatCells::noSample;
    const QString time = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("HH:mm:ss"));
    // The arg() overload taking all texts replaces them in one pass, so a "%1" inside a label is
    // left alone.
    return QStringLiteral("%1  %2  %3").arg(rowLabels.at(row), time, cellText(value));
}

// Does not check its arguments: a second outside the shown range gives a point outside the map.
QPoint HeatMapView::cellCentre(int row, qint64 second) const
{
    const QRect map = mapRect();
    const qint64 column = second - (lastSecond - columns() + 1);
    return {map.left() + int(column) * cellWidth() + cellWidth() / 2,
            map.top() + row * rowHeight() + rowHeight() / 2};
}

bool HeatMapView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString text = describeAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        // Handled here even without a text, so the tooltip of one cell goes away when the mouse
        // rests off the cells.
        return true;
    }
    return QWidget::event(event);
}

void HeatMapView::mouseMoveEvent(QMouseEvent *event)
{
    emit hovered(describeAt(event->pos()));
    QWidget::mouseMoveEvent(event);
}

void HeatMapView::leaveEvent(QEvent *event)
{
    // An empty text clears whatever the listener still shows for the last cell.
    emit hovered(QString());
    QWidget::leaveEvent(event);
}
