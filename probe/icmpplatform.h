#ifndef ZENTIRO_ICMPPLATFORM_H
#define ZENTIRO_ICMPPLATFORM_H

#include <cstddef>
#include <cstdint>
#include <memory>

// The operating system's side of a probe: socket library, ICMP sockets and the
// high-resolution counter. Free of Qt so the Windows half builds without it.
// Addresses are IPv4 in network byte order.
namespace icmp {

// One ICMP socket, opened for one probe and closed when destroyed.
// Whatever kind of socket lies underneath, receive() hands back a whole IPv4
// datagram (header included) the way a raw socket delivers it.
class Socket
{
public:
    enum class WaitResult { Readable, TimedOut, Failed };

    virtual ~Socket() = default;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    virtual bool setReceiveTimeout(int milliseconds) = 0;
    // Keeps everything but datagrams from destination that may answer an echo
    // request away from this socket, where the system can do that, and drops
    // whatever was queued before. An ICMP error from destination that the
    // system reports as a socket error then arrives as the destination
    // unreachable datagram it stands for. False (with lastError()) when the
    // destination cannot be reached this way, e.g. a broadcast address.
    virtual bool restrictTo(std::uint32_t destination) = 0;
    virtual bool send(const void *data, std::size_t size, std::uint32_t destination) = 0;
    virtual WaitResult waitReadable(int milliseconds) = 0;
    // Length of the datagram (more than 0) and its source, or 0 or less on failure.
    virtual long receive(void *buffer, std::size_t size, std::uint32_t *source) = 0;
    // When the datagram last received arrived, on the platform's counter, as
    // the system noted it; 0 where it did not.
    virtual std::int64_t arrivalTime() const { return 0; }
    // Error number of the last failed call on this socket.
    virtual int lastError() const = 0;
    // May be called from another thread while one waits on the socket: ends
    // that wait at once, and every later wait and receive fails. Where the
    // system cannot do that, waits end at their time-out as before.
    virtual void interrupt() {}

protected:
    Socket() = default;
};

class Platform
{
public:
    virtual ~Platform() = default;

    // 0 when the socket library is ready, else its error code. Each
    // successful start-up is released by one cleanup().
    virtual int startup() = 0;
    virtual void cleanup() = 0;
    // nullptr on failure, with the error number in *error.
    virtual std::unique_ptr<Socket> openSocket(int *error) = 0;
    // How to allow probing, once per process after openSocket() was refused
    // for lack of rights; nullptr otherwise.
    virtual const char *takeAccessHint() { return nullptr; }
    // The error number the system gives for an invalid argument.
    virtual int invalidArgumentError() const = 0;
    // Monotonic high-resolution counter and its counts per second.
    virtual std::int64_t counter() = 0;
    virtual std::int64_t frequency() = 0;

    // The layer of the system the program runs on.
    static Platform &system();
};

} // namespace icmp

#endif // ZENTIRO_ICMPPLATFORM_H
