// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_FAKEICMP6PLATFORM_H
#define ZENTIRO_FAKEICMP6PLATFORM_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

#include "probe/icmp/icmpplatform.h"

// A platform layer without a network for IPv6 probes, like FakeIcmpPlatform
// for IPv4: failures on demand and a script of ICMPv6 messages on a virtual
// clock (nanoseconds) that waiting moves forward. IPv4 sockets are refused.
// Zones are interface indexes only; a named zone is unknown.
class FakeIcmp6Platform : public icmp::Platform
{
public:
    // Builds an ICMPv6 message from the request that was sent.
    using Builder = std::function<QByteArray(const QByteArray &request)>;
    struct Arrival
    {
        qint64 afterNs; // after the send
        QString source;
        Builder message;
    };

    static constexpr int invalidArgument = 10022;
    static constexpr int unknownZone = 19;

    // The echo reply to a request.
    static QByteArray echoReply(const QByteArray &request);
    // A destination unreachable quoting the request, from requester to target.
    static QByteArray unreachableAbout(const QByteArray &request);

    int socketError = 0; // non-zero: opening a socket fails with it
    int sendError = 0;   // non-zero: sending fails with it
    bool noteArrivals = false;
    // Delivered after the first send only.
    QList<Arrival> script;

    QList<QByteArray> sent() const;

    int startup() override { return 0; }
    void cleanup() override {}
    std::unique_ptr<icmp::Socket> openSocket(int *error) override;
    std::unique_ptr<icmp::Socket6> openSocket6(int *error) override;
    int readIpv6(const char *text, icmp::Ipv6Address *address) override;
    int invalidArgumentError() const override { return invalidArgument; }
    std::int64_t counter() override;
    std::int64_t frequency() override { return 1000000000; }

private:
    class FakeSocket6;
    struct Pending
    {
        qint64 at;
        QString source;
        QByteArray message;
    };

    mutable QMutex mutex;
    qint64 clock = 1000000000;
    QList<QByteArray> requests;
    QList<Pending> pending;
};

#endif // ZENTIRO_FAKEICMP6PLATFORM_H
