// SPDX-License-Identifier: MIT
#include "support/faketraceplatform.h"

#include <QList>

#include <algorithm>

namespace {

// Answers trace requests from a scripted network on a virtual clock. Each send asks the script for
// the round and TTL and queues what comes back by arrival time; receive() takes the earliest
// answer or lets the wait run out, moving the clock either way. The clock and the count of
// requests per round live in the platform, while queued answers belong to the socket.
constexpr std::int64_t nanosecondsPerMillisecond = 1000000;
// Half the 16-bit range away, wrapping round: 0x8001 becomes 0x0001.
constexpr std::uint16_t straySequenceOffset = 0x8000;

} // namespace

class FakeTraceSocket : public icmp::TraceSocket
{
public:
    explicit FakeTraceSocket(FakeTracePlatform &platform) : platform(platform) {}

    bool send(std::uint32_t, int ttl, std::uint16_t sequence, std::int64_t *departure) override
    {
        // TTL 1 opens a new round, so it must be the first request sent; otherwise there is no
        // last entry to count in.
        if (ttl == 1)
            platform.sent.append(0);
        ++platform.sent.last();
        *departure = platform.clock;
        const FakeTracePlatform::Answer answer = platform.network(platform.sent.size() - 1, ttl);
        if (answer.answers)
            queue(answer, sequence);
        // Queued even when the script stays silent, and due at once, so it comes ahead of a real
        // answer that takes time.
        if (platform.strayAnswers) {
            FakeTracePlatform::Answer stray = answer;
            stray.afterNs = 0;
            queue(stray, std::uint16_t(sequence + straySequenceOffset));
        }
        return true;
    }

    Wait receive(icmp::TraceAnswer *answer, int milliseconds) override
    {
        const std::int64_t deadline = platform.clock + milliseconds * nanosecondsPerMillisecond;
        if (pending.isEmpty() || pending.first().arrival > deadline) {
            platform.clock = deadline;
            return Wait::TimedOut;
        }
        *answer = pending.takeFirst();
        platform.clock = std::max(platform.clock, answer->arrival);
        return Wait::Answer;
    }

    int lastError() const override { return 0; }

private:
    void queue(const FakeTracePlatform::Answer &answer, std::uint16_t sequence)
    {
        icmp::TraceAnswer queued;
        queued.kind = answer.kind;
        queued.from = answer.from;
        queued.sequence = sequence;
        queued.arrival = platform.clock + answer.afterNs;
        // Inserts behind answers with the same arrival, which keeps them in the order they were
        // queued.
        const auto later = std::upper_bound(pending.begin(), pending.end(), queued,
                                            [](const icmp::TraceAnswer &a, const icmp::TraceAnswer &b) {
                                                return a.arrival < b.arrival;
                                            });
        pending.insert(later, queued);
    }

    FakeTracePlatform &platform;
    QList<icmp::TraceAnswer> pending;
};

std::unique_ptr<icmp::TraceSocket> FakeTracePlatform::open(int *)
{
    return std::make_unique<FakeTraceSocket>(*this);
}
