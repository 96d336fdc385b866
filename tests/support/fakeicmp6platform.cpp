// SPDX-License-Identifier: MIT
#include "support/fakeicmp6platform.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

#include "probe/icmp/ipv6text.h"
#include "probe/icmp/wire.h"
#include "probe/icmp/wire6.h"

namespace {
// Plays the network for IPv6 probes on a virtual clock. The first send turns the script into
// pending messages with due times, and receive() hands them out in that order, moving the clock
// instead of sleeping. Requests, pending messages and the clock belong to the platform and are
// shared by its sockets under one mutex, so the platform must outlive every socket it opened.
constexpr qint64 nsPerMs = 1000000;
} // namespace

class FakeIcmp6Platform::FakeSocket6 : public icmp::Socket6
{
public:
    explicit FakeSocket6(FakeIcmp6Platform &platform) : platform(platform) {}

    bool restrictTo(const icmp::Ipv6Address &, std::uint16_t) override { return true; }

    bool send(const void *data, std::size_t size, const icmp::Ipv6Address &) override
    {
        if (platform.sendError != 0) {
            error = platform.sendError;
            return false;
        }
        const QByteArray request(static_cast<const char *>(data), int(size));
        QMutexLocker locker(&platform.mutex);
        platform.requests.append(request);
        // Counted over the whole platform, not per socket. The builders run with the mutex held,
        // so one that calls sent() or counter() would deadlock.
        if (platform.requests.size() == 1) {
            for (const Arrival &arrival : platform.script)
                platform.pending.append({ platform.clock + arrival.afterNs, arrival.source, arrival.message(request) });
            // receive() looks at the first entry only, so the earliest must lead; the stable sort
            // keeps script order for equal times.
            std::stable_sort(platform.pending.begin(), platform.pending.end(),
                             [](const Pending &a, const Pending &b) { return a.at < b.at; });
        }
        return true;
    }

    Received receive(void *buffer, std::size_t size, int milliseconds) override
    {
        QMutexLocker locker(&platform.mutex);
        // From a clock of 1000000000, a 5 ms wait runs until 1005000000; a message due exactly
        // then is still delivered.
        const qint64 until = platform.clock + qint64(milliseconds) * nsPerMs;
        if (platform.pending.isEmpty() || platform.pending.first().at > until) {
            platform.clock = until;
            return Received::timedOut();
        }
        const Pending next = platform.pending.takeFirst();
        // A message already due before this call must not turn the clock back.
        platform.clock = qMax(platform.clock, next.at);
        Received received;
        received.status = icmp::Socket::Received::Status::Datagram;
        // A message longer than the buffer is cut to fit, and the rest is lost with the entry
        // taken off the list.
        received.length = std::min(size, std::size_t(next.message.size()));
        std::memcpy(buffer, next.message.constData(), received.length);
        const QString source = next.source;
        icmp::readIpv6Text(reinterpret_cast<const char16_t *>(source.utf16()), std::size_t(source.size()),
                           received.source.bytes);
        // The due time, not the clock, which may already be later; 0 when arrivals are not noted.
        received.arrival = platform.noteArrivals ? next.at : 0;
        return received;
    }

    int lastError() const override { return error; }

private:
    FakeIcmp6Platform &platform;
    int error = 0;
};

QByteArray FakeIcmp6Platform::echoReply(const QByteArray &request)
{
    // Only the type byte changes, so identifier, sequence number and data still match the request.
    QByteArray reply = request;
    reply[int(icmp::icmpTypeOffset)] = char(icmp::Echo6ReplyType);
    return reply;
}

QByteArray FakeIcmp6Platform::unreachableAbout(const QByteArray &request)
{
    QByteArray header(int(icmp::ipv6HeaderSize), '\0');
    // The upper four bits of the first byte hold the IP version, 6.
    header[0] = char(0x60);
    header[int(icmp::ipv6NextHeaderOffset)] = char(icmp::icmpv6Protocol);
    QByteArray message(int(icmp::icmpHeaderSize), '\0');
    message[int(icmp::icmpTypeOffset)] = char(icmp::Destination6UnreachableType);
    // Code 3 is "address unreachable" in ICMPv6.
    message[int(icmp::icmpCodeOffset)] = 3;
    // The quote follows the error's own ICMP header: an IPv6 header, then just the ICMP header of
    // the request, enough to recognise it by identifier and sequence number.
    return message + header + request.left(int(icmp::icmpHeaderSize));
}

QList<QByteArray> FakeIcmp6Platform::sent() const
{
    QMutexLocker locker(&mutex);
    return requests;
}

std::unique_ptr<icmp::Socket> FakeIcmp6Platform::openSocket(int *error)
{
    *error = invalidArgument;
    return nullptr;
}

std::unique_ptr<icmp::Socket6> FakeIcmp6Platform::openSocket6(int *error)
{
    if (socketError != 0) {
        *error = socketError;
        return nullptr;
    }
    return std::make_unique<FakeSocket6>(*this);
}

int FakeIcmp6Platform::readIpv6(const char *text, icmp::Ipv6Address *address)
{
    const QString whole = QString::fromLatin1(text);
    const int zone = whole.indexOf(QLatin1Char('%'));
    const QString plain = zone < 0 ? whole : whole.left(zone);
    // The address is checked before the zone, so text wrong in both gives invalidArgument.
    if (!icmp::readIpv6Text(reinterpret_cast<const char16_t *>(plain.utf16()), std::size_t(plain.size()),
                            address->bytes))
        return invalidArgument;
    bool numeric = false;
    address->scope = zone < 0 ? 0 : whole.mid(zone + 1).toUInt(&numeric);
    // `fe80::1%3` gives scope 3 and 0 for success; `%eth0` and `%0` both give unknownZone. Without
    // a `%` the scope is 0.
    return zone < 0 || (numeric && address->scope != 0) ? 0 : unknownZone;
}

std::int64_t FakeIcmp6Platform::counter()
{
    QMutexLocker locker(&mutex);
    return clock;
}
