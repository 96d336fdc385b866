// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMPPLATFORM_H
#define ZENTIRO_ICMPPLATFORM_H

#include <cstddef>
#include <cstdint>
#include <memory>

// The operating system's side of a probe: socket library, ICMP sockets and the
// high-resolution counter. Free of Qt so the Windows half builds without it.
// IPv4 addresses are in network byte order. One file per system implements it.
namespace icmp {

// One ICMP socket, opened for one probe and closed when destroyed.
// Whatever kind of socket lies underneath, receive() hands back a whole IPv4
// datagram (header included) the way a raw socket delivers it.
class Socket
{
public:
    // What one receive() gave.
    struct Received
    {
        enum class Status { Datagram, TimedOut, Failed };
        Status status = Status::Failed;
        std::size_t length = 0;   // of the datagram in the buffer
        std::uint32_t source = 0; // the datagram's source
        // When it arrived, on the platform's counter, as the system noted
        // it; 0 where it did not, or where its note can't be placed on the
        // counter (the wall clock was stepped meanwhile).
        std::int64_t arrival = 0;

        static Received timedOut()
        {
            Received result;
            result.status = Status::TimedOut;
            return result;
        }
    };

    virtual ~Socket() = default;
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    virtual bool setReceiveTimeout(int milliseconds) = 0;
    // Keeps away from this socket what cannot answer an echo request to
    // destination carrying identifier, where the system can do that, and
    // drops whatever was queued before. An ICMP error from destination that
    // the system reports as a socket error then arrives as the destination
    // unreachable datagram it stands for. False (with lastError()) when the
    // destination cannot be reached this way, e.g. a broadcast address.
    virtual bool restrictTo(std::uint32_t destination, std::uint16_t identifier) = 0;
    virtual bool send(const void *data, std::size_t size, std::uint32_t destination) = 0;
    // When the request last sent left, on the platform's counter, as the
    // system noted it; 0 where it did not, or where its note can't be
    // placed on the counter.
    virtual std::int64_t departure() { return 0; }
    // Whether the system gives round trips in whole milliseconds only.
    virtual bool wholeMilliseconds() const { return false; }
    // Waits up to milliseconds for the next datagram that may concern the
    // probe and reads it into buffer, or says why there is none (Failed
    // with lastError()).
    virtual Received receive(void *buffer, std::size_t size, int milliseconds) = 0;
    // Error number of the last failed call on this socket.
    virtual int lastError() const = 0;
    // May be called from another thread while one waits on the socket: ends
    // that wait at once, and every later receive fails. Where the system
    // cannot do that, waits end at their time-out as before.
    virtual void interrupt() {}

protected:
    Socket() = default;
};

// An IPv6 address and the interface index of its zone (0 without one).
struct Ipv6Address
{
    unsigned char bytes[16] = {};
    std::uint32_t scope = 0;
};

// One ICMPv6 socket, as Socket is for IPv4. receive() hands back the ICMPv6
// message without the IPv6 header, the way a raw ICMPv6 socket delivers it;
// the system has checked its checksum already.
class Socket6
{
public:
    struct Received
    {
        Socket::Received::Status status = Socket::Received::Status::Failed;
        std::size_t length = 0;
        Ipv6Address source;
        std::int64_t arrival = 0;

        static Received timedOut()
        {
            Received result;
            result.status = Socket::Received::Status::TimedOut;
            return result;
        }
    };

    virtual ~Socket6() = default;
    Socket6(const Socket6 &) = delete;
    Socket6 &operator=(const Socket6 &) = delete;

    // As Socket's: ICMPv6 errors from destination quoting the request then
    // arrive as the destination unreachable messages they stand for.
    virtual bool restrictTo(const Ipv6Address &destination, std::uint16_t identifier) = 0;
    // The system computes the checksum of what is sent.
    virtual bool send(const void *data, std::size_t size, const Ipv6Address &destination) = 0;
    virtual std::int64_t departure() { return 0; }
    virtual bool wholeMilliseconds() const { return false; }
    virtual Received receive(void *buffer, std::size_t size, int milliseconds) = 0;
    virtual int lastError() const = 0;
    virtual void interrupt() {}

protected:
    Socket6() = default;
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
    // An ICMPv6 socket; nullptr with the error number in *error, also where
    // the system offers none.
    virtual std::unique_ptr<Socket6> openSocket6(int *error)
    {
        *error = invalidArgumentError();
        return nullptr;
    }
    // Reads an IPv6 literal in ASCII, with an optional zone after "%" (an
    // interface name or index): 0, or the error number why it can't be used.
    virtual int readIpv6(const char *text, Ipv6Address *address)
    {
        (void)text;
        (void)address;
        return invalidArgumentError();
    }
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
