// SPDX-License-Identifier: MIT
#include "probe/latencytext.h"

#include <QStringList>

namespace LatencyText {

int averageOfReplies(const QList<int> &samples)
{
    // Summed wide: a few large samples must not overflow into a wrong average.
    qint64 sum = 0;
    int count = 0;
    for (const int sample : samples) {
        if (sample >= 0) {
            sum += sample;
            ++count;
        }
    }
    // For 12, -1 and 15 the timeout is left out and 27 / 2 gives 13. With no replies the -1 avoids
    // a division by zero, and render shows it as Timeout.
    return count == 0 ? -1 : static_cast<int>(sum / count);
}

QString render(int latency)
{
    if (latency < 0)
        return QStringLiteral("Timeout");
    return QStringLiteral("%1 ms").arg(latency);
}

QString displayText(const QList<int> &samples, int bufferSize)
{
    // Comes first because last() needs a non-empty list.
    if (samples.isEmpty())
        return render(-1);
    if (bufferSize == 1)
        return render(samples.last());
    // A list not yet full is averaged over what it holds.
    return render(averageOfReplies(samples));
}

QString sampleList(const QList<int> &samples)
{
    QStringList parts;
    parts.reserve(samples.size());
    for (const int sample : samples)
        parts.append(QString::number(sample));
    return QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

} // namespace LatencyText
