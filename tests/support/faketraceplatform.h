// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_FAKETRACEPLATFORM_H
#define ZENTIRO_FAKETRACEPLATFORM_H

#include <QVector>

#include <cstdint>
#include <functional>

#include "probe/icmp/traceplatform.h"

// A trace's system side without a network: a script says who answers a
// request of each TTL in each round, on a virtual clock (nanoseconds) that
// waiting moves forward, so rounds pass at once and latencies are exact.
class FakeTracePlatform : public icmp::TracePlatform
{
public:
    struct Answer
    {
        bool answers = false;
        icmp::TraceAnswer::Kind kind = icmp::TraceAnswer::Kind::TimeExceeded;
        std::uint32_t from = 0; // network order
        std::int64_t afterNs = 0;
    };
    // round counts from 0: a round is the requests sent with TTL 1 first.
    using Network = std::function<Answer(int round, int ttl)>;

    explicit FakeTracePlatform(Network network) : network(std::move(network)) {}

    std::unique_ptr<icmp::TraceSocket> open(int *error) override;
    std::int64_t now() override { return clock; }

    // Requests sent in each round.
    const QVector<int> &sentPerRound() const { return sent; }
    // Answers that carry a sequence number no request of the trace had.
    bool strayAnswers = false;

private:
    friend class FakeTraceSocket;
    Network network;
    std::int64_t clock = 0;
    QVector<int> sent;
};

#endif // ZENTIRO_FAKETRACEPLATFORM_H
