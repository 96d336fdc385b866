// SPDX-License-Identifier: MIT
#include "trace/hopchart.h"

#include <QPainter>

#include <algorithm>

namespace {

// Draws stored samples as bars on a fixed scale of rounds. setSamples trims the list to its tail
// and asks for a repaint; paintEvent then works from that copy alone.
constexpr int chartWidth = 180;
constexpr int chartHeight = 22;
// The bars of the last three minutes at a round a second.
constexpr int shownRounds = 180;

} // namespace

HopChart::HopChart(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HopChart::setSamples(const QVector<double> &samples)
{
    shown = samples.size() > shownRounds ? samples.mid(samples.size() - shownRounds) : samples;
    update();
}

QSize HopChart::sizeHint() const
{
    return QSize(chartWidth, chartHeight);
}

void HopChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const double slowest = shown.isEmpty() ? 0 : *std::max_element(shown.cbegin(), shown.cend());
    const int h = height();
    const double step = double(width()) / shownRounds;
    // The newest bar at the right edge.
    const int first = shownRounds - shown.size();
    for (int i = 0; i < shown.size(); ++i) {
        // At width 180 a step is 1 pixel, so 60 samples start at x 120; in a narrower widget bars
        // stay 1 pixel wide and overlap.
        const int x = int((first + i) * step);
        const int w = qMax(1, int(step));
        if (shown[i] < 0) {
            painter.fillRect(x, 0, w, h, Qt::red);
            continue;
        }
        // Avoids dividing by zero when the slowest answer took 0 ms.
        const int bar = slowest <= 0 ? 1 : qMax(1, int(h * shown[i] / slowest));
        painter.fillRect(x, h - bar, w, bar, palette().highlight());
    }
}
