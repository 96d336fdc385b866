// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SYNTHETICRESULTS_H
#define ZENTIRO_SYNTHETICRESULTS_H

#include <QString>

class MainWindow;

// An hour of made-up results for the 255 hosts of 127.1.2.0/24, for the
// history benchmark and the README's pictures: most replies at once, some
// after about 1, 5, 20 or 50 ms by host, rare losses, .251-.255 silent, a burst of losses and a
// slow spell on a few hosts near the end, and a pause of probing for all.
namespace SyntheticResults {

constexpr int hosts = 255;
constexpr int hourSeconds = 3600;

QString address(int host);

struct Result
{
    bool probed;  // false while probing was stopped
    int latency;  // -1 for a loss
    int offsetMs; // arrival within the second
};

Result at(int host, int second);

// Hands the results of one second to the window as the probes would, with
// the history's clock set to each one's arrival; startMs is second 0.
void feedSecond(MainWindow &window, qint64 &clockMs, qint64 startMs, int second);

} // namespace SyntheticResults

#endif // ZENTIRO_SYNTHETICRESULTS_H
