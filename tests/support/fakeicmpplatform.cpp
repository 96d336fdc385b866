#include "support/fakeicmpplatform.h"

#include <QMutexLocker>

#include <algorithm>
#include <cstring>

#include "probe/checksum.h"
#include "probe/ipv4text.h"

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

    bool restrictTo(std::uint32_t) override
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
        platform.requests.append(request);
        if (platform.requests.size() == 1) {
            for (const Arrival &arrival : platform.script) {
                const QByteArray source = arrival.source.toLatin1();
                std::uint32_t address = 0;
                icmp::parseIpv4(source.constData(), std::size_t(source.size()), &address);
                platform.pending.append(
                    { platform.clock + arrival.afterNs, address, arrival.datagram(request) });
            }
            std::stable_sort(platform.pending.begin(), platform.pending.end(),
                             [](const Pending &a, const Pending &b) { return a.at < b.at; });
        }
        return true;
    }

    WaitResult waitReadable(int milliseconds) override
    {
        QMutexLocker locker(&platform.mutex);
        const qint64 until = platform.clock + qint64(milliseconds) * 1000000;
        if (!platform.pending.isEmpty() && platform.pending.first().at <= until) {
            platform.clock = qMax(platform.clock, platform.pending.first().at) + platform.wakeUpDelayNs;
            return WaitResult::Readable;
        }
        platform.clock = until;
        return WaitResult::TimedOut;
    }

    long receive(void *buffer, std::size_t size, std::uint32_t *source) override
    {
        QMutexLocker locker(&platform.mutex);
        const Pending next = platform.pending.takeFirst();
        const std::size_t length = std::min(size, std::size_t(next.datagram.size()));
        std::memcpy(buffer, next.datagram.constData(), length);
        *source = next.source;
        arrival = platform.noteArrivals ? next.at : 0;
        return long(length);
    }

    int lastError() const override { return error; }
    std::int64_t arrivalTime() const override { return arrival; }

private:
    FakeIcmpPlatform &platform;
    int error = 0;
    std::int64_t arrival = 0;
};

QByteArray FakeIcmpPlatform::echoReply(const QByteArray &request)
{
    QByteArray reply = request;
    reply[0] = 0;
    reply[2] = 0;
    reply[3] = 0;
    const quint16 sum = checksum(reply.constData(), reply.size());
    std::memcpy(reply.data() + 2, &sum, 2);
    return QByteArray::fromHex("4500003c00000000400100007f0000017f01020a") + reply;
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
    ++opened;
    return std::make_unique<FakeSocket>(*this);
}
