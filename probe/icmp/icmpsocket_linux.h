// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ICMPSOCKET_LINUX_H
#define ZENTIRO_ICMPSOCKET_LINUX_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "probe/icmp/icmpplatform.h"
#include "probe/icmp/stampedsocket_linux.h"
#include "probe/icmp/wire.h"

namespace icmp {

// What both kinds of socket share: sending, receiving, and ICMP errors
// reported as socket errors turned back into the datagrams they were.
class IcmpSocket : public Socket
{
public:
    ~IcmpSocket() override;

    // Nothing here reads blocking: receive() waits in poll() for its own time.
    bool setReceiveTimeout(int) override { return true; }
    bool send(const void *data, std::size_t size, std::uint32_t destination) override;
    std::int64_t departure() override;
    void interrupt() override;
    Received receive(void *buffer, std::size_t size, int milliseconds) override;
    int lastError() const override { return io.error; }

protected:
    explicit IcmpSocket(int fd);

    // One datagram, as a raw socket shows it, without waiting; -1 with errno.
    virtual long readDatagram(void *buffer, std::size_t size, sockaddr_in *from,
                              std::int64_t *arrival) = 0;
    // Whether the ICMP header quoted in an error report is that of the
    // request this socket sent.
    virtual bool isOwnRequest(const unsigned char *quoted) = 0;

    // One datagram into buffer without waiting, noting when it arrived; -1 with errno.
    ssize_t receiveInto(void *buffer, std::size_t size, sockaddr_in *from, std::int64_t *arrival);
    bool check(long result);
    // Takes only what destination sends, with its ICMP errors reported.
    bool expectFrom(std::uint32_t destination);
    // As expectFrom(), and the kernel drops what others send.
    bool connectTo(std::uint32_t destination);
    // Drops whatever came before.
    bool discardQueued();

    // The start of the request last sent.
    const unsigned char *sentRequest() const { return io.sentRequest(); }
    bool sentWholeHeader() const { return io.sentWholeHeader(); }
    // This end's address, asked for the first time it is needed: only after
    // a send is it settled for certain.
    std::uint32_t localAddress();

    StampedSocket io;
    const int fd;

private:
    enum class Read { Datagram, Again, Failed };
    enum class Queued { Nothing, Other, Unreachable };
    static constexpr unsigned noUnreachable = 0x100;

    Received fail(int number);
    bool isFromPeer(const sockaddr_in &from) const;
    // One datagram from the peer without waiting; Again when there was none
    // for the probe (or an ICMP error, which the error queue holds).
    Read readOne(void *buffer, std::size_t size, Received *received);
    // Takes one report from the error queue. A destination unreachable from
    // the peer about the request this socket sent, which a raw socket would
    // have shown as a datagram, then waits in `unreachable`; the time stamp
    // of the request leaving is kept; the rest would not have concerned the
    // probe.
    Queued readQueuedError();
    // The code of a destination unreachable from the peer in an error
    // report, or noUnreachable.
    unsigned unreachableCodeOf(msghdr &message) const;
    // The message as the peer sent it: quoting our request's header and
    // first eight bytes.
    void buildUnreachable(unsigned code);
    Received takeUnreachable(void *buffer, std::size_t size);

    std::uint32_t peer = 0;  // whose datagrams the probe takes, once restricted
    bool localKnown = false;
    std::uint32_t local = 0; // address of this end, once asked for
    unsigned char unreachable[2 * ipv4HeaderSize + 2 * icmpHeaderSize] = {};
    std::size_t unreachableLength = 0;
};

} // namespace icmp

#endif // ZENTIRO_ICMPSOCKET_LINUX_H
