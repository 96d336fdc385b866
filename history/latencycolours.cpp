// SPDX-License-Identifier: MIT
#include "history/latencycolours.h"

#include "history/heatcells.h"

#include <QVector>

#include <cmath>

namespace LatencyColours {

namespace {
// Cividis at 0, 0.2, 0.4, 0.6, 0.8 and 1.
constexpr int stops = 6;
// Red, green and blue of each stop, evenly spaced; atPosition relies on that spacing.
constexpr int stopColours[stops][3] = {
    {0, 34, 78}, {53, 69, 108}, {102, 105, 112}, {148, 142, 119}, {200, 184, 102}, {254, 232, 56},
};

// Built at the first call and kept, one colour for each whole millisecond from 0 to scaleTopMs
// inclusive, so a cell costs a lookup instead of a logarithm.
const QVector<QRgb> &table()
{
    static const QVector<QRgb> colours = [] {
        QVector<QRgb> built(scaleTopMs + 1);
        for (int latency = 0; latency <= scaleTopMs; ++latency)
            built[latency] = atPosition(position(latency));
        return built;
    }();
    return colours;
}
} // namespace

double position(int latencyMs)
{
    const int clamped = qBound(0, latencyMs, scaleTopMs);
    // log1p maps 0 ms to 0 where a plain logarithm has no value; 10 ms lands at about 0.35.
    return std::log1p(double(clamped)) / std::log1p(double(scaleTopMs));
}

QRgb atPosition(double position)
{
    const double scaled = qBound(0.0, position, 1.0) * (stops - 1);
    // Position 1 scales to 5; capping low at 4 gives a fraction of 1, the last stop, without
    // reading beyond it.
    const int low = qMin(int(scaled), stops - 2);
    const double fraction = scaled - low;
    int channels[3];
    for (int channel = 0; channel < 3; ++channel) {
        const double from = stopColours[low][channel];
        const double to = stopColours[low + 1][channel];
        channels[channel] = int(std::lround(from + (to - from) * fraction));
    }
    return qRgb(channels[0], channels[1], channels[2]);
}

QRgb lost()
{
    return qRgb(0xe0, 0x1b, 0x24);
}

QRgb noSample()
{
    return qRgb(0xea, 0xea, 0xea);
}

QRgb cell(int value)
{
    // Tested before the sign, so the mark for no sample is never taken for a loss.
    if (value == HeatCells::noSample)
        return noSample();
    if (value < 0)
        return lost();
    return table().at(qMin(value, scaleTopMs));
}

} // namespace LatencyColours
