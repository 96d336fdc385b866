// SPDX-License-Identifier: MIT
#include "support/fakeicmpplatform.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

#include "support/icmpdatagrams.h"

// Sends and receives against the platform's script instead of a network. The first request on the
// platform schedules every scripted datagram relative to the clock at that moment; receive() then
// either takes the earliest one or moves the clock to the end of the wait. The clock, requests,
// pending datagrams and counters are the platform's, guarded by its mutex, while the last error
// and the departure time are kept per socket. The platform must therefore outlive its sockets,
// whose destructors still count themselves closed there.
class FakeIcmpPlatform::FakeSocket : public icmp::Socket
{
public:
    explicit FakeSocket(FakeIcmpPlatform &platform) : platform(platform) {}
    ~FakeSocket() override
    {
        QMutexLocker locker(&platform.mutex);
        ++platform.closed;
    }

    bool setReceiveTimeout(int) override { return true; }

    bool restrictTo(std::uint32_t, std::uint16_t) override
    {
        error = platform.restrictError;
        return error == 0;
    }

    bool send(const void *data, std::size_t size, std::uint32_t) override
    {
        if (platform.sendError != 0) {
            error = platform.sendError;
            return false;
        }
        const QByteArray request(static_cast<const char *>(data), int(size));
        QMutexLocker locker(&platform.mutex);
        // The delay passes before the departure is noted and the script is scheduled: with a delay
        // of 3 ms and an answer after 5 ms, the datagram is due 8 ms after the clock read before
        // sending.
        platform.clock += platform.sendDelayNs;
        departed = platform.noteDepartures ? platform.clock : 0;
        platform.requests.append(request);
        if (platform.requests.size() == 1) {
            // The builders run with the mutex held, so they must not call now(), sent() or the
            // counters of this platform.
            for (const Arrival &arrival : platform.script) {
                platform.pending.append({ platform.clock + arrival.afterNs,
                                          IcmpDatagrams::address(arrival.source),
                                          arrival.datagram(request) });
            }
            // Keeps the earliest datagram first for receive(), and script order among equal times.
            std::stable_sort(platform.pending.begin(), platform.pending.end(),
                             [](const Pending &a, const Pending &b) { return a.at < b.at; });
        }
        return true;
    }

    std::int64_t departure() override { return departed; }

    Received receive(void *buffer, std::size_t size, int milliseconds) override
    {
        if (platform.receiveError != 0) {
            error = platform.receiveError;
            return {};
        }
        QMutexLocker locker(&platform.mutex);
        const qint64 until = platform.clock + qint64(milliseconds) * 1000000;
        Received received;
        if (platform.pending.isEmpty() || platform.pending.first().at > until) {
            platform.clock = until;
            received.status = Received::Status::TimedOut;
            return received;
        }
        const Pending next = platform.pending.takeFirst();
        // Late waking moves the clock but not the noted arrival: due 5 ms from now with a 2 ms
        // delay, the clock ends at 7 ms while the arrival says 5 ms.
        platform.clock = qMax(platform.clock, next.at) + platform.wakeUpDelayNs;
        received.status = Received::Status::Datagram;
        received.length = std::min(size, std::size_t(next.datagram.size()));
        std::memcpy(buffer, next.datagram.constData(), received.length);
        received.source = next.source;
        received.arrival = platform.noteArrivals ? next.at : 0;
        return received;
    }

    int lastError() const override { return error; }

private:
    FakeIcmpPlatform &platform;
    int error = 0;
    std::int64_t departed = 0;
};

// The addresses in the header are fixed; the source that receive() reports comes from the script
// entry instead.
QByteArray FakeIcmpPlatform::echoReply(const QByteArray &request)
{
    return IcmpDatagrams::datagram(QStringLiteral("127.1.2.10"), QStringLiteral("127.0.0.1"),
                                   IcmpDatagrams::echoReplyTo(request));
}

int FakeIcmpPlatform::startups() const
{
    QMutexLocker locker(&mutex);
    return started;
}

int FakeIcmpPlatform::cleanups() const
{
    QMutexLocker locker(&mutex);
    return cleaned;
}

int FakeIcmpPlatform::socketsOpened() const
{
    QMutexLocker locker(&mutex);
    return opened;
}

int FakeIcmpPlatform::socketsClosed() const
{
    QMutexLocker locker(&mutex);
    return closed;
}

QList<QByteArray> FakeIcmpPlatform::sent() const
{
    QMutexLocker locker(&mutex);
    return requests;
}

qint64 FakeIcmpPlatform::now() const
{
    QMutexLocker locker(&mutex);
    return clock;
}

int FakeIcmpPlatform::startup()
{
    QMutexLocker locker(&mutex);
    // Counted even when startupResult makes the startup fail.
    ++started;
    return startupResult;
}

void FakeIcmpPlatform::cleanup()
{
    QMutexLocker locker(&mutex);
    ++cleaned;
}

std::unique_ptr<icmp::Socket> FakeIcmpPlatform::openSocket(int *error)
{
    if (socketError != 0) {
        *error = socketError;
        return nullptr;
    }
    QMutexLocker locker(&mutex);
    // Refused sockets are not counted, so opened and closed agree once every socket handed out is
    // destroyed.
    ++opened;
    return std::make_unique<FakeSocket>(*this);
}
