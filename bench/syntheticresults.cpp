// SPDX-License-Identifier: MIT
#include "syntheticresults.h"

#include "support/mainwindowtestaccess.h"

#include <QtGlobal>

namespace SyntheticResults {

namespace {
constexpr int silentFrom = 251;
constexpr int pauseFrom = 3060; // probing stopped for 90 s, nine minutes before the end
constexpr int pauseSeconds = 90;
constexpr int burstFrom = 3240; // a switch port flapping: hosts 44-51 lose replies
constexpr int burstSeconds = 45;
constexpr int slowFrom = 3360;  // host 100 slow for two minutes
constexpr int slowSeconds = 120;
// Most hosts of a LAN answer at once; a few are slower.
int baseDelay(int host)
{
    const int draw = int((quint32(host) * 2654435761u >> 16) % 100);
    return draw < 60 ? 0 : draw < 80 ? 1 : draw < 90 ? 5 : draw < 97 ? 20 : 50;
}

// A fixed pseudo-random number for each host and second.
quint32 noise(int host, int second)
{
    quint32 value = quint32(host) * 2654435761u ^ quint32(second) * 2246822519u;
    value ^= value >> 15;
    value *= 2246822519u;
    value ^= value >> 13;
    value *= 3266489917u;
    value ^= value >> 16;
    return value;
}
} // namespace

QString address(int host)
{
    return QStringLiteral("127.1.2.%1").arg(host);
}

Result at(int host, int second)
{
    const quint32 random = noise(host, second);
    Result result{true, 0, int(quint32(host) * 3 % 1000)};
    if (second >= pauseFrom && second < pauseFrom + pauseSeconds) {
        result.probed = false;
        return result;
    }
    const bool burst = host >= 44 && host <= 51 && second >= burstFrom
        && second < burstFrom + burstSeconds && random % 3 != 0;
    if (host >= silentFrom || burst || random % 400 == 0) {
        result.latency = -1;
        return result;
    }
    const int base = baseDelay(host);
    const int spread = base >= 20 ? 4 : base > 0 ? 2 : 1;
    result.latency = base + int((random >> 8) % quint32(spread + 1));
    if (host == 100 && second >= slowFrom && second < slowFrom + slowSeconds)
        result.latency += 150 + int((random >> 4) % 250);
    return result;
}

void feedSecond(MainWindow &window, qint64 &clockMs, qint64 startMs, int second)
{
    for (int host = 1; host <= hosts; ++host) {
        const Result result = at(host, second);
        if (!result.probed)
            continue;
        clockMs = qMax(clockMs, startMs + qint64(second) * 1000 + result.offsetMs
                                    + qMax(result.latency, 0));
        MainWindowTestAccess::pingResult(window, address(host), result.latency);
    }
}

} // namespace SyntheticResults
