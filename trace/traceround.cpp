// SPDX-License-Identifier: MIT
#include "trace/traceround.h"

#include "probe/icmp/traceplatform.h"

namespace {

// Sends one probe per TTL, then collects answers until the round's time is up. The sequence number
// leads from an answer back to its TTL, and so to the departure time and the slot that take fills.
// The caller's counter runs on from round to round, which keeps late answers apart from new ones.
// An empty result means that sending or receiving failed.
constexpr std::int64_t nanosecondsPerMillisecond = 1000000;

} // namespace

QVector<TraceRound::Hop> TraceRound::run(icmp::TracePlatform &platform, icmp::TraceSocket &socket,
                                         std::uint32_t target, int hops,
                                         std::uint16_t *nextSequence)
{
    // Set before sending, so the sending uses up part of the round's time.
    const std::int64_t end = platform.now() + roundMilliseconds * nanosecondsPerMillisecond;
    const std::uint16_t first = *nextSequence;
    QVector<std::int64_t> departures(hops);
    for (int ttl = 1; ttl <= hops; ++ttl) {
        if (!socket.send(target, ttl, (*nextSequence)++, &departures[ttl - 1]))
            return {};
    }
    QVector<Hop> result(hops);
    for (;;) {
        const std::int64_t remaining = end - platform.now();
        if (remaining <= 0)
            break;
        icmp::TraceAnswer answer;
        // Rounded up, so that 0.4 ms left waits 1 ms instead of 0.
        const int milliseconds = int((remaining + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond);
        const icmp::TraceSocket::Wait wait = socket.receive(&answer, milliseconds);
        if (wait == icmp::TraceSocket::Wait::Failed)
            return {};
        if (wait == icmp::TraceSocket::Wait::TimedOut)
            break;
        // Sequence numbers wrap: the distance from the round's first.
        const int index = std::uint16_t(answer.sequence - first);
        // With first 65530, sequence 2 gives index 8, TTL 9; a late 65529 gives 65535 and is
        // dropped. The first answer for a TTL wins over duplicates.
        if (index < hops && !result[index].answered)
            take(answer, departures[index], target, &result[index]);
    }
    return result;
}

void TraceRound::take(const icmp::TraceAnswer &answer, std::int64_t departure, std::uint32_t target,
                      Hop *hop)
{
    hop->answered = true;
    hop->address = answer.from;
    hop->unreachable = answer.kind == icmp::TraceAnswer::Kind::Unreachable;
    hop->fromTarget = answer.from == target && answer.kind != icmp::TraceAnswer::Kind::TimeExceeded;
    // Held at 0, because HopFigures marks a lost probe with a negative sample.
    const std::int64_t elapsed = answer.arrival > departure ? answer.arrival - departure : 0;
    hop->milliseconds = double(elapsed) / double(nanosecondsPerMillisecond);
}
