// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACEPLATFORM_H
#define ZENTIRO_TRACEPLATFORM_H

#include <cstdint>
#include <memory>

// The system's side of a route trace: echo requests with a chosen TTL, and
// the answers of the routers on the way (time exceeded, unreachable) and of
// the target (echo reply). Apart from the worker's sockets, so that a trace
// never takes or gives away the worker's replies. Free of Qt; addresses are
// IPv4 in network byte order, times nanoseconds on a monotonic clock.
namespace icmp {

struct TraceAnswer
{
    enum class Kind { TimeExceeded, Unreachable, EchoReply };
    Kind kind = Kind::EchoReply;
    std::uint16_t sequence = 0; // of the request answered
    std::uint32_t from = 0;     // the router or the target
    std::int64_t arrival = 0;   // when it came, as the system noted it
};

class TraceSocket
{
public:
    enum class Wait { Answer, TimedOut, Failed };

    virtual ~TraceSocket() = default;
    TraceSocket(const TraceSocket &) = delete;
    TraceSocket &operator=(const TraceSocket &) = delete;

    // One echo request with this TTL; *departure is when it left.
    virtual bool send(std::uint32_t destination, int ttl, std::uint16_t sequence,
                      std::int64_t *departure) = 0;
    // The next answer to a request of this socket, waiting up to
    // milliseconds; answers to other programs' requests never come out.
    virtual Wait receive(TraceAnswer *answer, int milliseconds) = 0;
    virtual int lastError() const = 0;

protected:
    TraceSocket() = default;
};

class TracePlatform
{
public:
    virtual ~TracePlatform() = default;
    // nullptr on failure, with the error number in *error.
    virtual std::unique_ptr<TraceSocket> open(int *error) = 0;
    virtual std::int64_t now() = 0;

    // The layer of the system the program runs on.
    static TracePlatform &system();
};

} // namespace icmp

#endif // ZENTIRO_TRACEPLATFORM_H
