// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_LATENCYTEXT_H
#define ZENTIRO_LATENCYTEXT_H

#include <QList>
#include <QString>

// Averaging and rendering of latency samples; negative samples are timeouts.
namespace LatencyText {

// Mean of the samples that are 0 or more, fraction discarded; -1 if there are none.
int averageOfReplies(const QList<int> &samples);

// "%1 ms" for a latency of 0 or more, "Timeout" for a negative one.
QString render(int latency);

// The latency cell text for a trimmed sample list: the newest sample when
// bufferSize is 1, the average of the replies otherwise.
QString displayText(const QList<int> &samples, int bufferSize);

// The samples as the debug log shows them: "(12, -1, 14)", "()" when empty.
// Built here because the toolkit's own list printing differs between versions.
QString sampleList(const QList<int> &samples);

} // namespace LatencyText

#endif // ZENTIRO_LATENCYTEXT_H
