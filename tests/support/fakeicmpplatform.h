// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_FAKEICMPPLATFORM_H
#define ZENTIRO_FAKEICMPPLATFORM_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>

#include "probe/icmp/icmpplatform.h"

// A platform layer without a network: failures on demand and a script of
// datagrams, on a virtual clock (nanoseconds) that waiting moves forward, so
// time-outs pass at once and latencies are exact.
class FakeIcmpPlatform : public icmp::Platform
{
public:
    // Builds a datagram (IPv4 header included) from the request that was sent.
    using Builder = std::function<QByteArray(const QByteArray &request)>;
    struct Arrival
    {
        qint64 afterNs;   // after the send
        QString source;
        Builder datagram;
    };

    // The echo reply to a request, behind a plain 20-byte IPv4 header.
    static QByteArray echoReply(const QByteArray &request);

    int startupResult = 0;
    int socketError = 0;   // non-zero: opening a socket fails with it
    int restrictError = 0; // non-zero: restricting a socket fails with it
    int sendError = 0;     // non-zero: sending fails with it
    int receiveError = 0;  // non-zero: receiving fails with it
    int invalidArgument = 10022;
    // How late the prober wakes up for a datagram, and whether the socket
    // tells when the datagram really arrived.
    qint64 wakeUpDelayNs = 0;
    bool noteArrivals = false;
    // How long the request takes to leave after the prober read the
    // counter, and whether the socket tells when it left.
    qint64 sendDelayNs = 0;
    bool noteDepartures = false;
    // Delivered after the first send only; later probes hear nothing.
    QList<Arrival> script;

    int startups() const;
    int cleanups() const;
    int socketsOpened() const;
    int socketsClosed() const;
    QList<QByteArray> sent() const;
    qint64 now() const;

    int startup() override;
    void cleanup() override;
    std::unique_ptr<icmp::Socket> openSocket(int *error) override;
    int invalidArgumentError() const override { return invalidArgument; }
    std::int64_t counter() override { return now(); }
    std::int64_t frequency() override { return 1000000000; }

private:
    class FakeSocket;
    struct Pending
    {
        qint64 at;
        std::uint32_t source;
        QByteArray datagram;
    };

    mutable QMutex mutex;
    qint64 clock = 1000000000;
    int started = 0;
    int cleaned = 0;
    int opened = 0;
    int closed = 0;
    QList<QByteArray> requests;
    QList<Pending> pending;
};

#endif // ZENTIRO_FAKEICMPPLATFORM_H
