// SPDX-License-Identifier: MIT
#include "history/latencychart.h"

#include "history/chartscale.h"
#include "history/historystatistics.h"
#include "history/samplehistory.h"

#include <QDateTime>
#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace {
// Where microseconds were measured the line follows them, not the whole ms.
double milliseconds(const Sample &sample)
{
    // Both branches give milliseconds as a double, so 12345 micros plots at 12.345 and a whole-ms
    // sample at its plain latency.
    return sample.wholeMs ? sample.latency : double(sample.micros) / 1000.0;
}

constexpr int leftMargin = 72;
constexpr int rightMargin = 24;
constexpr int topMargin = 22;
constexpr int bottomMargin = 24;
constexpr int mostGridLines = 4;
const QColor replyColour(0x1f, 0x4e, 0x9c);
const QColor lossColour(0xd6, 0x1f, 0x26);
const QColor gridColour(0xdd, 0xdd, 0xdd);
// Light enough for the grid and the samples to show through.
const QColor outageColour(0xd6, 0x1f, 0x26, 48);
const QColor bandColour(0x1f, 0x4e, 0x9c, 72);
// A bucket wholly lost is shaded this strongly; partly lost ones less.
constexpr int fullLossAlpha = 160;

// Whole milliseconds from 0 up in a few round steps, past the slowest reply.
struct LatencyAxis
{
    int step;
    int lines;
    int top() const { return step * lines; }
};

// Asks for a step of at least a quarter of slowest, rounded up, so no more than mostGridLines
// steps are needed: 45 asks for at least 12, and a step of 20 would give 3 lines and a top of 60.
// The floors of 1 keep an axis of no replies usable, since top() and lines are divisors when
// drawing.
LatencyAxis latencyAxis(int slowest)
{
    const int step = ChartScale::roundStepAtLeast(qMax(1, (slowest + mostGridLines - 1) / mostGridLines));
    return {step, qMax(1, (slowest + step - 1) / step)};
}

constexpr qint64 minutesPerHour = 60;
constexpr qint64 minutesPerDay = 24 * minutesPerHour;

// Minutes between the time axis' ticks: a handful over any range.
qint64 farTick(qint64 spanMinutes)
{
    if (spanMinutes <= minutesPerHour)
        return spanMinutes <= 10 ? 2 : spanMinutes <= 30 ? 5 : 10;
    if (spanMinutes <= 6 * minutesPerHour)
        return minutesPerHour;
    if (spanMinutes <= minutesPerDay)
        return 4 * minutesPerHour;
    if (spanMinutes <= 7 * minutesPerDay)
        return minutesPerDay;
    return 5 * minutesPerDay;
}

// Past an hour the ticks fall on whole hours or days.
QString tickLabel(qint64 minutes, qint64 spanMinutes)
{
    if (spanMinutes <= minutesPerHour)
        return QStringLiteral("-%1 分钟").arg(minutes);
    // Days are tested before hours: over a 24 hour span the tick at 1440 minutes reads as 1 day,
    // the one at 240 as 4 hours.
    if (minutes % minutesPerDay == 0)
        return QStringLiteral("-%1 天").arg(minutes / minutesPerDay);
    return QStringLiteral("-%1 小时").arg(minutes / minutesPerHour);
}

// A notch of the wheel shows this much of the period; the other way 1/this.
constexpr double zoomPerNotch = 0.8;
// Qt reports wheel turns in eighths of a degree, and a usual notch is 15 degrees. Finer devices
// send less, which gives a fraction of a notch.
constexpr double anglePerNotch = 120.0;
constexpr int tickMarkLength = 4;
constexpr int tickLabelHalfWidth = 45;

// A polyline of one point draws nothing, so a reply alone between two breaks is drawn as a dot.
// The segment is left empty afterwards.
void drawSegment(QPainter &painter, QPolygonF &segment)
{
    if (segment.size() == 1)
        painter.drawPoint(segment.first());
    else if (segment.size() > 1)
        painter.drawPolyline(segment);
    segment.clear();
}
} // namespace

LatencyChart::LatencyChart(QWidget *parent)
    : QWidget(parent), spanMs(HistoryStatistics::recentPeriodMs)
{
    // Qt then skips erasing the widget before a paint, so each paint must cover all of it; the
    // background pixmap does so, filled over the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Only the pointer is kept, so the history must outlive its use here or be replaced first. Null is
// accepted and paints as no samples. A pinned period stays where it is when now advances.
void LatencyChart::setHistory(const SampleHistory *shown, qint64 now)
{
    history = shown;
    nowMs = now;
    update();
}

void LatencyChart::setOutages(const QVector<Outage> &outages)
{
    // Equal outages cause no repaint, so this can be called on each refresh at little cost.
    if (outages == shownOutages)
        return;
    shownOutages = outages;
    update();
}

void LatencyChart::setBands(const QVector<LatencyBand> &bands, qint64 bucketMs)
{
    shownBands = bands;
    bandMs = bucketMs;
    update();
}

void LatencyChart::setSpan(qint64 span)
{
    // At least a minute: the span divides every time-to-pixel scale and is the upper bound when
    // zooming, which must not fall below the lower one.
    spanMs = qMax<qint64>(span, ChartScale::msPerMinute);
    pinned = false;
    update();
}

qint64 LatencyChart::shownToMs() const
{
    return pinned ? pinnedToMs : nowMs;
}

qint64 LatencyChart::shownSpan() const
{
    return pinned ? pinnedSpanMs : spanMs;
}

// A period under a minute is widened at its end, keeping fromMs: 0 to 20000 becomes 0 to 60000. No
// periodChanged is emitted here or in followNow, only by the mouse handlers, so a listener can
// call either without setting off another signal.
void LatencyChart::showPeriod(qint64 fromMs, qint64 toMs)
{
    pinnedSpanMs = qMax(toMs - fromMs, ChartScale::msPerMinute);
    pinnedToMs = fromMs + pinnedSpanMs;
    pinned = true;
    update();
}

void LatencyChart::followNow()
{
    pinned = false;
    update();
}

QSize LatencyChart::sizeHint() const
{
    return {720, 300};
}

QSize LatencyChart::minimumSizeHint() const
{
    return {320, 160};
}

// The width or height can be zero or negative in a very small widget, which is why the mouse
// handlers check the width before dividing by it.
QRect LatencyChart::plotArea() const
{
    return rect().adjusted(leftMargin, topMargin, -rightMargin, -bottomMargin);
}

int LatencyChart::slowestVisible(int begin, int end) const
{
    // Starting at 0 leaves lost replies, which are negative, out of the scale, and gives 0 for an
    // empty range. The caller makes sure that history is not null.
    int slowest = 0;
    for (int index = begin; index < end; ++index)
        slowest = qMax(slowest, history->at(index).latency);
    return slowest;
}

void LatencyChart::paintEvent(QPaintEvent *)
{
    const QRect plot = plotArea();
    // Bands replace the samples altogether: neither the history nor the outages are drawn while
    // there are any.
    if (!shownBands.isEmpty()) {
        QPainter painter(this);
        paintBands(painter, plot);
        return;
    }
    // The visible samples are begin up to but not including end. They set the scale first, because
    // the background needs the axis before anything is drawn over it.
    const int begin = history ? history->firstAfter(shownFromMs()) : 0;
    const int end = history ? history->firstAfter(shownToMs()) : 0;
    const LatencyAxis axis = latencyAxis(history ? slowestVisible(begin, end) : 0);

    QPainter painter(this);
    painter.drawPixmap(0, 0, background(axis.step, axis.lines));
    // Panned into the past, later samples lie right of the plot.
    painter.setClipRect(plot.adjusted(0, -1, 1, 1));
    // Drawn before the samples, so that the reply line and loss marks lie on top of the shading.
    drawOutages(painter, plot);
    if (begin >= end) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("暂无样本"));
    } else {
        // Reached only with begin < end, so history is not null here.
        drawSamples(painter, plot, begin, axis.top());
    }
}

void LatencyChart::changeEvent(QEvent *event)
{
    // The cached pixmap holds texts and palette colours, and neither is part of the cache's
    // comparison, so it is dropped here. A null pixmap makes background() draw it anew.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        backgroundCache = QPixmap();
    QWidget::changeEvent(event);
}

const QPixmap &LatencyChart::background(int stepMs, int lines)
{
    // Grid, axes and their texts change only with the scale, the span or the
    // size; drawing the texts every second would cost more than the samples.
    const qreal ratio = devicePixelRatioF();
    // The pixmap's size is in device pixels, hence the ratio. While following now the view counts
    // as 0, because the labels are relative and stay right as time passes; a pinned view compares
    // its start, as its labels are clock times. Anything new that the background depends on must
    // be compared here too.
    if (backgroundCache.isNull() || backgroundCache.size() != size() * ratio
        || cachedStep != stepMs || cachedLines != lines || cachedSpan != spanMs
        || cachedView != (pinned ? pinnedToMs - pinnedSpanMs : 0) || cachedViewSpan != shownSpan()) {
        QPixmap pixmap(size() * ratio);
        // Lets the drawing below use the widget's logical coordinates, with the pixmap holding the
        // extra pixels of a dense screen.
        pixmap.setDevicePixelRatio(ratio);
        QPainter painter(&pixmap);
        painter.fillRect(rect(), palette().base());
        const QRect plot = plotArea();
        drawGrid(painter, plot, stepMs, lines);
        drawTimeAxis(painter, plot);
        drawLegend(painter, plot);
        painter.end();
        backgroundCache = pixmap;
        cachedStep = stepMs;
        cachedLines = lines;
        cachedSpan = spanMs;
        cachedView = pinned ? pinnedToMs - pinnedSpanMs : 0;
        cachedViewSpan = shownSpan();
    }
    return backgroundCache;
}

void LatencyChart::drawGrid(QPainter &painter, const QRect &plot, int stepMs, int lines) const
{
    const QColor text = palette().color(QPalette::Text);
    for (int line = 0; line <= lines; ++line) {
        // Multiplied before dividing, so rounding does not add up from line to line. As bottom()
        // is top() + height() - 1, the highest line falls one pixel above the plot.
        const int y = plot.bottom() - line * plot.height() / lines;
        painter.setPen(line == 0 ? text : gridColour);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(text);
        const QRect label(0, y - 10, leftMargin - 6, 20);
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 ms").arg(line * stepMs));
    }
    painter.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
}

void LatencyChart::drawTimeAxis(QPainter &painter, const QRect &plot) const
{
    if (pinned) {
        drawClockAxis(painter, plot);
        return;
    }
    const qint64 spanMinutes = spanMs / ChartScale::msPerMinute;
    const qint64 tick = farTick(spanMinutes);
    painter.setPen(palette().color(QPalette::Text));
    for (qint64 minutes = 0; minutes <= spanMinutes; minutes += tick) {
        // Measured leftwards from the right edge, which is now. The division is done in double; in
        // whole numbers every tick but the last would collapse onto the right edge.
        const int x = plot.right() - int(double(minutes * ChartScale::msPerMinute) / spanMs * plot.width());
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 4);
        const QString label = minutes == 0 ? QStringLiteral("现在") : tickLabel(minutes, spanMinutes);
        const QRect box(x - 40, plot.bottom() + 5, 80, bottomMargin - 5);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

void LatencyChart::drawOutages(QPainter &painter, const QRect &plot) const
{
    // At least a pixel wide, so that a short outage in a long span shows.
    constexpr double narrowest = 1.0;
    const double startMs = double(shownFromMs());
    const double xScale = plot.width() / double(shownSpan());
    const double left = plot.left();
    const double right = plot.left() + plot.width();
    for (const Outage &outage : shownOutages) {
        // Both ends are clamped to the plot, so an outage reaching beyond the view is shaded up to
        // its edge. One wholly outside ends up with to left of the plot or from right of it, and
        // is skipped.
        const double from = qMax(left, left + (outage.startMs - startMs) * xScale);
        const qint64 endMs = outage.ongoing() ? nowMs : outage.endMs;
        const double to = qMin(right, left + (endMs - startMs) * xScale);
        if (to < left || from > right)
            continue;
        painter.fillRect(QRectF(from, plot.top(), qMax(to - from, narrowest), plot.height()),
                         outageColour);
    }
}

void LatencyChart::drawSamples(QPainter &painter, const QRect &plot, int begin, int topMs) const
{
    const double startMs = double(shownFromMs());
    const double xScale = plot.width() / double(shownSpan());
    const double yScale = plot.height() / double(topMs);
    QVector<QLineF> losses;
    QVector<QPolygonF> segments(1);
    qint64 previousMs = 0;
    // Runs past the visible samples to the end of the history, so the line continues to the plot's
    // edge when panned back; the clip set in paintEvent hides the rest.
    for (int index = begin; index < history->size(); ++index) {
        const Sample sample = history->at(index);
        const double x = plot.left() + (double(sample.timeMs) - startMs) * xScale;
        // The first sample has no predecessor to compare with. A gap of exactly runBreakMs still
        // joins its samples; one millisecond more breaks the line.
        const bool pause = index > begin
            && sample.timeMs - previousMs > LatencyStatistics::runBreakMs;
        previousMs = sample.timeMs;
        if (sample.latency < 0 || pause) {
            // Opens a new segment only if the last one has points, so a run of losses leaves no
            // row of empty ones. There is always a last segment to append to.
            if (!segments.last().isEmpty())
                segments.append(QPolygonF());
        }
        if (sample.latency < 0)
            losses.append(QLineF(x, plot.top(), x, plot.bottom()));
        else
            segments.last().append(QPointF(x, plot.bottom() - milliseconds(sample) * yScale));
    }

    // Loss marks go first, so the reply line is drawn over them.
    painter.setPen(QPen(lossColour, 1));
    painter.drawLines(losses);
    // A cosmetic pen without antialiasing: an hour is thousands of points,
    // which wide or antialiased strokes would take far longer to draw.
    QPen line(replyColour, 0);
    line.setCosmetic(true);
    painter.setPen(line);
    for (QPolygonF &segment : segments)
        drawSegment(painter, segment);
}

void LatencyChart::drawLegend(QPainter &painter, const QRect &plot) const
{
    // A line sample, its text, a gap, a loss mark and its text.
    constexpr int sampleLength = 18;
    constexpr int sampleGap = 6;
    constexpr int itemGap = 14;
    constexpr int markOffset = 4;
    constexpr int markHalfHeight = 7;
    constexpr int markGap = 8;
    constexpr int rightRoom = 20;
    const QFontMetrics metrics(font());
    const QString replies = QStringLiteral("延迟");
    const QString lost = QStringLiteral("丢失");
    // Works back from the right edge by everything that follows, so the last text ends rightRoom
    // pixels inside it. A part added to the legend must be added to this sum as well.
    int x = plot.right() - metrics.horizontalAdvance(replies) - metrics.horizontalAdvance(lost)
        - (sampleLength + sampleGap + itemGap + markOffset + markGap + rightRoom);
    const int y = topMargin / 2;
    painter.setPen(QPen(replyColour, 2));
    painter.drawLine(x, y, x + sampleLength, y);
    painter.setPen(palette().color(QPalette::Text));
    x += sampleLength + sampleGap;
    // drawText takes the baseline, so half the ascent below y roughly centres the text on the line
    // sample.
    painter.drawText(x, y + metrics.ascent() / 2, replies);
    x += metrics.horizontalAdvance(replies) + itemGap;
    painter.setPen(QPen(lossColour, 2));
    painter.drawLine(x + markOffset, y - markHalfHeight, x + markOffset, y + markHalfHeight);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(x + markOffset + markGap, y + metrics.ascent() / 2, lost);
}

void LatencyChart::paintBands(QPainter &painter, const QRect &plot)
{
    double slowest = 0;
    // Every band counts, also those outside the shown period, so panning or zooming keeps the
    // scale until new bands are set. Bands without answers have -1 and do not lower the 0.
    for (const LatencyBand &band : shownBands)
        slowest = qMax(slowest, band.maxMs);
    // Rounded up, so that a slowest reply of 45.2 ms asks for an axis reaching 46 and is not cut
    // off.
    const LatencyAxis axis = latencyAxis(int(std::ceil(slowest)));
    painter.drawPixmap(0, 0, background(axis.step, axis.lines));
    // One pixel more at the top and right: the highest grid line lies just above the plot, and
    // left plus width just beyond its right edge.
    painter.setClipRect(plot.adjusted(0, -1, 1, 1));
    drawBands(painter, plot, axis.top());
}

void LatencyChart::drawBands(QPainter &painter, const QRect &plot, int topMs) const
{
    const double startMs = double(shownFromMs());
    const double xScale = plot.width() / double(shownSpan());
    const double yScale = plot.height() / double(topMs);
    // Many buckets can share a pixel; each is still drawn at least one wide, so none vanishes.
    const double width = qMax(1.0, bandMs * xScale);
    QVector<QPolygonF> means(1);
    qint64 previousMs = 0;
    for (const LatencyBand &band : shownBands) {
        const double x = plot.left() + (double(band.startMs) - startMs) * xScale;
        if (band.lost > 0) {
            QColor shade = lossColour;
            // With 10 of 40 lost the alpha is 160 * 0.25 = 40. One of 1000 would truncate to 0, so
            // at least 1 is kept.
            shade.setAlpha(qMax(1, int(fullLossAlpha * band.lossFraction())));
            painter.fillRect(QRectF(x, plot.top(), width, plot.height()), shade);
        }
        // Buckets without answers, or a gap in probing, break the mean line.
        if ((band.meanMs < 0 || band.startMs - previousMs > bandMs) && !means.last().isEmpty())
            means.append(QPolygonF());
        previousMs = band.startMs;
        // A bucket without answers has had its loss shaded above, but has no minimum, maximum or
        // mean to draw.
        if (band.meanMs < 0)
            continue;
        painter.fillRect(QRectF(x, plot.bottom() - band.maxMs * yScale, width,
                                qMax(1.0, (band.maxMs - band.minMs) * yScale)),
                         bandColour);
        // The mean stands for the whole bucket, so its point sits in the middle.
        means.last().append(QPointF(x + width / 2, plot.bottom() - band.meanMs * yScale));
    }
    QPen line(replyColour, 0);
    line.setCosmetic(true);
    painter.setPen(line);
    for (QPolygonF &segment : means)
        drawSegment(painter, segment);
}

// Pinned to a period: the ticks on the clock's whole minutes, hours or days.
void LatencyChart::drawClockAxis(QPainter &painter, const QRect &plot) const
{
    const qint64 fromMs = shownFromMs();
    const qint64 viewSpan = shownSpan();
    const qint64 tickMs = qMax<qint64>(1, farTick(viewSpan / ChartScale::msPerMinute)) * ChartScale::msPerMinute;
    // offsetFromUtc() is in seconds.
    const qint64 offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(fromMs).offsetFromUtc()) * 1000;
    const QString format = viewSpan <= minutesPerDay * ChartScale::msPerMinute ? QStringLiteral("HH:mm")
                                                                                : QStringLiteral("MM-dd HH:mm");
    painter.setPen(palette().color(QPalette::Text));
    // Rounds up to a multiple of the tick in local time, then shifts back: from 10:07 with 10
    // minute ticks, the first is 10:10. Without the offset, day ticks would fall on midnight UTC.
    // Ticks keep their clock times while the view is panned.
    qint64 tick = ((fromMs + offsetMs + tickMs - 1) / tickMs) * tickMs - offsetMs;
    for (; tick <= fromMs + viewSpan; tick += tickMs) {
        const int x = plot.left() + int(double(tick - fromMs) / double(viewSpan) * plot.width());
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + tickMarkLength);
        const QRect box(x - tickLabelHalfWidth, plot.bottom() + 5, 2 * tickLabelHalfWidth, bottomMargin - 5);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                         QDateTime::fromMSecsSinceEpoch(tick).toString(format));
    }
}

// Shows a period of at most the chosen span ending no later than now; one
// reaching now with the whole span is the chosen range again.
void LatencyChart::moveTo(qint64 toMs, qint64 viewSpan)
{
    // Both values are bounded before the comparison, so a drag or zoom that overshoots now also
    // ends in following it. Nothing limits how far back the period goes.
    viewSpan = qBound(ChartScale::msPerMinute, viewSpan, spanMs);
    toMs = qMin(toMs, nowMs);
    if (viewSpan == spanMs && toMs == nowMs)
        followNow();
    else
        showPeriod(toMs - viewSpan, toMs);
}

void LatencyChart::wheelEvent(QWheelEvent *event)
{
    const double notches = event->angleDelta().y() / anglePerNotch;
    const QRect plot = plotArea();
    if (notches == 0 || plot.width() <= 0) {
        event->ignore();
        return;
    }
    // The time under the cursor stays under it.
    const double at = qBound(0.0, (event->position().x() - plot.left()) / plot.width(), 1.0);
    // Taken before moveTo changes the view it is computed from.
    const double atMs = shownFromMs() + at * shownSpan();
    const auto viewSpan = qint64(std::llround(shownSpan() * std::pow(zoomPerNotch, notches)));
    // Bounded before the end is worked out, or the time under the cursor would drift once the zoom
    // hits a limit. One notch up on an hour gives 48 minutes; with the cursor a quarter across, at
    // minute 15, the view becomes minutes 3 to 51, and a quarter across is still minute 15.
    const qint64 bounded = qBound(ChartScale::msPerMinute, viewSpan, spanMs);
    moveTo(qint64(std::llround(atMs + (1.0 - at) * bounded)), bounded);
    emit periodChanged(shownFromMs(), shownToMs());
    event->accept();
}

void LatencyChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The end shown at the press is kept, and each move is reckoned from it rather than from the
    // last move, so rounding does not build up.
    dragFromX = event->pos().x();
    dragToMs = shownToMs();
}

void LatencyChart::mouseMoveEvent(QMouseEvent *event)
{
    if (dragFromX >= 0 && (event->buttons() & Qt::LeftButton))
        dragTo(event->pos().x());
}

void LatencyChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || dragFromX < 0)
        return;
    // A plain click moves nothing and emits nothing. A drag reports its period once, here, not
    // during the moves.
    const bool moved = event->pos().x() != dragFromX;
    if (moved)
        dragTo(event->pos().x());
    // Cleared only after dragTo, which still measures from it; -1 means that no drag is under way.
    dragFromX = -1;
    if (moved)
        emit periodChanged(shownFromMs(), shownToMs());
}

// Dragged right, the period moves into the past.
void LatencyChart::dragTo(int x)
{
    const QRect plot = plotArea();
    if (plot.width() <= 0)
        return;
    // An hour over 600 pixels is 6000 ms per pixel, so 10 pixels to the right show the period one
    // minute earlier.
    const double msPerPixel = double(shownSpan()) / plot.width();
    moveTo(dragToMs - qint64(std::llround((x - dragFromX) * msPerPixel)), shownSpan());
}

void LatencyChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Qt sends this in place of the second press, so no drag has begun and the release that
    // follows is ignored.
    followNow();
    emit periodChanged(shownFromMs(), shownToMs());
}
