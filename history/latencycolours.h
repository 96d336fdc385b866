// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LATENCYCOLOURS_H
#define ZENTIRO_LATENCYCOLOURS_H

#include <QRgb>

// Colours of latencies on the cividis scale, which reads the same to people
// with red-green colour vision deficiencies; lost replies and seconds without
// a sample have colours of their own, outside the scale.
namespace LatencyColours {

// The scale is logarithmic from 0 ms up to this; slower replies share its top colour.
constexpr int scaleTopMs = 1000;

// A heat map cell (see HeatCells) as a colour.
QRgb cell(int value);
// Position 0..1 on the scale.
QRgb atPosition(double position);
// Position of a latency on the scale.
double position(int latencyMs);

QRgb lost();
QRgb noSample();

} // namespace LatencyColours

#endif // ZENTIRO_LATENCYCOLOURS_H
