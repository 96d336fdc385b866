// SPDX-License-Identifier: MIT
#include "trace/traceworker.h"

#include <cstring>
#include <random>

#include "probe/icmp/traceplatform.h"
#include "trace/tracepath.h"

// Probes round after round in run(), which holds its thread until stopped or failed. No event loop
// turns meanwhile, so stop() and setHops() are called directly and write atomics that the loop
// reads between rounds. Each way out emits finished(), which lets the thread quit.
TraceWorker::TraceWorker(icmp::TracePlatform &platform, std::uint32_t target)
    : platform(platform), target(target), hopsToProbe(TracePath::maxHops)
{
}

void TraceWorker::run()
{
    int error = 0;
    std::unique_ptr<icmp::TraceSocket> socket = platform.open(&error);
    if (!socket) {
        emit failed(QString::fromLocal8Bit(std::strerror(error)));
        emit finished();
        return;
    }
    // A random start keeps one trace's sequence numbers apart from the last one's.
    std::random_device random;
    std::uint16_t sequence = std::uint16_t(random());
    while (!stopped) {
        const QVector<TraceRound::Hop> round =
            TraceRound::run(platform, *socket, target, hopsToProbe, &sequence);
        // An empty round means nothing could be sent, so the socket's error is the reason to
        // report.
        if (round.isEmpty()) {
            emit failed(QString::fromLocal8Bit(std::strerror(socket->lastError())));
            break;
        }
        // A stop during the round discards its result.
        if (!stopped)
            emit roundDone(round);
    }
    emit finished();
}
