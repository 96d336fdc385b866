// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACEROUND_H
#define ZENTIRO_TRACEROUND_H

#include <QVector>

#include <cstdint>

#include <QMetaType>

namespace icmp {
struct TraceAnswer;
class TracePlatform;
class TraceSocket;
}

// One round of a trace: an echo request for each TTL from 1 to `hops`, sent
// together, and whatever answers them within the round. Blocks; runs on the
// trace's own thread.
class TraceRound
{
public:
    struct Hop
    {
        bool answered = false;
        bool fromTarget = false; // the target's echo reply, or its unreachable
        bool unreachable = false;
        std::uint32_t address = 0; // network order
        double milliseconds = 0;
    };

    static constexpr int roundMilliseconds = 1000;

    // Empty when nothing could be sent.
    // Lasts a round's time whatever comes back, which paces the rounds.
    static QVector<Hop> run(icmp::TracePlatform &platform, icmp::TraceSocket &socket,
                            std::uint32_t target, int hops, std::uint16_t *nextSequence);

private:
    static void take(const icmp::TraceAnswer &answer, std::int64_t departure, std::uint32_t target,
                     Hop *hop);
};

Q_DECLARE_METATYPE(QVector<TraceRound::Hop>)

#endif // ZENTIRO_TRACEROUND_H
