// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LATENCYCHART_H
#define ZENTIRO_LATENCYCHART_H

#include "history/latencyband.h"
#include "history/outages.h"

#include <QPixmap>
#include <QVector>
#include <QWidget>

class SampleHistory;

// Latency over time for one target: replies as a line, each lost reply as a
// red mark across the plot, pauses of probing as breaks in the line, and
// outages as red bands beneath.
class LatencyChart : public QWidget
{
    Q_OBJECT

public:
    explicit LatencyChart(QWidget *parent = nullptr);

    // The history stays the caller's; the chart reads it when it paints.
    void setHistory(const SampleHistory *history, qint64 nowMs);
    // The chart shows the spanMs up to now.
    void setSpan(qint64 spanMs);
    qint64 span() const { return spanMs; }
    // The time shown: the span up to now, unless the mouse or the caller
    // has pinned another period.
    qint64 shownFromMs() const { return shownToMs() - shownSpan(); }
    qint64 shownToMs() const;
    qint64 shownSpan() const;
    bool followsNow() const { return !pinned; }
    void showPeriod(qint64 fromMs, qint64 toMs);
    // Back to the span up to now.
    void followNow();
    // Down periods, shaded over their time; an ongoing one reaches now.
    void setOutages(const QVector<Outage> &outages);
    const QVector<Outage> &outages() const { return shownOutages; }
    // A far range from the store drawn instead of the samples, each bucket
    // bucketMs wide; an empty one goes back to the samples.
    void setBands(const QVector<LatencyBand> &bands, qint64 bucketMs);
    const QVector<LatencyBand> &bands() const { return shownBands; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The mouse zoomed, panned or went back to the chosen range.
    void periodChanged(qint64 fromMs, qint64 toMs);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const QPixmap &background(int stepMs, int lines);
    QRect plotArea() const;
    int slowestVisible(int begin, int end) const;
    void drawGrid(QPainter &painter, const QRect &plot, int stepMs, int lines) const;
    void drawTimeAxis(QPainter &painter, const QRect &plot) const;
    void drawClockAxis(QPainter &painter, const QRect &plot) const;
    void moveTo(qint64 toMs, qint64 viewSpan);
    void dragTo(int x);
    void drawOutages(QPainter &painter, const QRect &plot) const;
    void drawSamples(QPainter &painter, const QRect &plot, int begin, int topMs) const;
    void drawLegend(QPainter &painter, const QRect &plot) const;
    void paintBands(QPainter &painter, const QRect &plot);
    void drawBands(QPainter &painter, const QRect &plot, int topMs) const;

    const SampleHistory *history = nullptr;
    qint64 nowMs = 0;
    qint64 spanMs;
    QVector<Outage> shownOutages;
    QVector<LatencyBand> shownBands;
    qint64 bandMs = 0;
    QPixmap backgroundCache;
    int cachedStep = 0;
    int cachedLines = 0;
    qint64 cachedSpan = 0;
    qint64 cachedView = 0;
    qint64 cachedViewSpan = 0;
    bool pinned = false;
    qint64 pinnedToMs = 0;
    qint64 pinnedSpanMs = 0;
    // Where a drag started, and the period shown then.
    int dragFromX = -1;
    qint64 dragToMs = 0;
};

#endif // ZENTIRO_LATENCYCHART_H
