// SPDX-License-Identifier: MIT
#include "probe/pingworker.h"

#include <QDebug>
#include <QThread>
#include <QTimer>


#include "probe/icmp/icmpreply6.h"
#include "probe/icmp/ipv4text.h"
#include "probe/icmp/ipv6text.h"

namespace {
constexpr int probeIntervalMs = 1000;
constexpr int receiveTimeoutMs = 2000;
constexpr int maxDatagrams = 5;
constexpr int receiveBufferSize = 1024;
constexpr int requestSize = 32;
constexpr std::int64_t millisecondsPerSecond = 1000;
constexpr std::int64_t microsecondsPerSecond = 1000 * 1000;
constexpr qint64 microsecondsPerMillisecond = 1000;

// Lets stop() wake the probe waiting on a socket: the socket is published
// for the wait and withdrawn before it is closed.
template <typename SocketType>
class WakeableWait
{
public:
    WakeableWait(QMutex &mutex, SocketType *&published, SocketType *socket)
        : mutex(mutex), published(published)
    {
        QMutexLocker locker(&mutex);
        published = socket;
    }
    ~WakeableWait()
    {
        QMutexLocker locker(&mutex);
        published = nullptr;
    }
    WakeableWait(const WakeableWait &) = delete;
    WakeableWait &operator=(const WakeableWait &) = delete;

private:
    QMutex &mutex;
    SocketType *&published;
};

// Where a wait on a socket of either family is published for stop().
template <typename SocketType>
SocketType *&waitingFor(icmp::Socket *&socket, icmp::Socket6 *&socket6);

template <>
icmp::Socket *&waitingFor<icmp::Socket>(icmp::Socket *&socket, icmp::Socket6 *&)
{
    return socket;
}

template <>
icmp::Socket6 *&waitingFor<icmp::Socket6>(icmp::Socket *&, icmp::Socket6 *&socket6)
{
    return socket6;
}

// IPv6 literals hold a ":", which neither IPv4 text nor junk the octet
// check refuses needs; they are kept as ASCII for the system to read.
QByteArray ipv6TextOf(const QString &target)
{
    return target.contains(QLatin1Char(':')) ? target.toLatin1() : QByteArray();
}

icmp::ReplyKind classify(const unsigned char *buffer, std::size_t length, std::uint32_t source,
                         std::uint32_t destination, icmp::EchoRequestId id)
{
    return icmp::classifyReply(buffer, length, source, destination, id);
}

icmp::ReplyKind classify(const unsigned char *buffer, std::size_t length,
                         const icmp::Ipv6Address &source, const icmp::Ipv6Address &destination,
                         icmp::EchoRequestId id)
{
    return icmp::classifyReply6(buffer, length, source, destination, id);
}

std::string addressText(std::uint32_t address)
{
    return icmp::formatIpv4(address);
}

std::string addressText(const icmp::Ipv6Address &address)
{
    return icmp::formatIpv6(address);
}
} // namespace

PingWorker::PingWorker(const QString &targetIp, QObject *parent)
    : PingWorker(targetIp, icmp::Platform::system(), parent)
{
}

PingWorker::PingWorker(const QString &targetIp, icmp::Platform &platform, QObject *parent)
    : QObject(parent),
      targetIp(targetIp),
      measures(std::make_shared<MeasureQueue>()),
      ipv6Text(ipv6TextOf(targetIp)),
      running(false),
      timer(new QTimer(this)),
      sequence(1),
      platform(platform),
      libraryStarted(false),
      stopRequested(false),
      waitingSocket(nullptr),
      waitingSocket6(nullptr)
{
    const int error = platform.startup();
    if (error != 0)
        qDebug() << "WSAStartup failed:" << error;
    else
        libraryStarted = true;
    // A coarse timer lines every worker up on the same instant of each second;
    // hundreds of probes at once then delay one another's replies.
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, &PingWorker::doPing);
}

PingWorker::~PingWorker()
{
    running = false;
    if (timer->thread() == QThread::currentThread())
        timer->stop();
    // A failed start-up holds no share of the library to give back.
    if (libraryStarted)
        platform.cleanup();
}

void PingWorker::startPing()
{
    // running is raised before stopRequested is read and stop() writes them in
    // the opposite order, so a concurrent stop() always leaves running false.
    running = true;
    if (stopRequested) {
        running = false;
        return;
    }
    sequence = 1;
    // Once the thread has ended no one may stop the timer from there; stop it
    // as the thread ends so the worker can be destroyed from any thread.
    connect(QThread::currentThread(), &QThread::finished, timer, &QTimer::stop,
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::UniqueConnection));
    timer->start(probeIntervalMs);
    doPing();
}

void PingWorker::stop()
{
    stopRequested = true;
    running = false;
    {
        // A probe waiting for its reply ends now, not at its next look at running.
        QMutexLocker locker(&waitingMutex);
        if (waitingSocket)
            waitingSocket->interrupt();
        if (waitingSocket6)
            waitingSocket6->interrupt();
    }
    if (timer->thread() == QThread::currentThread())
        timer->stop();
}

void PingWorker::finishProbe(int latency, const MeasureQueue::Measure &measure)
{
    // A worker stopped meanwhile reports nothing more.
    if (running) {
        measures->put(measure);
        emit resultReady(targetIp, latency);
    }
}

// The whole milliseconds of the designed result are those of the microseconds
// rounded down, as the counts are.
void PingWorker::finishMeasured(qint64 micros, bool wholeMs)
{
    if (micros < 0) {
        finishProbe(-1);
        return;
    }
    if (wholeMs)
        micros -= micros % microsecondsPerMillisecond;
    finishProbe(int(micros / microsecondsPerMillisecond), {micros, wholeMs});
}

void PingWorker::reportSendFailure(int error)
{
    qDebug() << "Sendto failed for" << targetIp << ":" << error;
    finishProbe(-1);
}

void PingWorker::doPing()
{
    if (!running)
        return;
    if (!ipv6Text.isEmpty()) {
        doPing6();
        return;
    }

    int error = 0;
    const std::unique_ptr<icmp::Socket> socket = platform.openSocket(&error);
    if (!socket) {
        qDebug() << "Socket creation failed for" << targetIp << ":" << error;
        if (const char *hint = platform.takeAccessHint())
            qDebug() << hint;
        finishProbe(-1);
        return;
    }
    socket->setReceiveTimeout(receiveTimeoutMs);

    // Read exactly as the octet boxes read it; text that is no address goes nowhere.
    std::uint32_t destination = 0;
    const auto *text = reinterpret_cast<const char16_t *>(targetIp.utf16());
    if (icmp::checkAddress(text, std::size_t(targetIp.size()), &destination) != icmp::AddressVerdict::Valid) {
        reportSendFailure(platform.invalidArgumentError());
        return;
    }
    const auto identifier = static_cast<std::uint16_t>(reinterpret_cast<quintptr>(this));
    if (!socket->restrictTo(destination, identifier)) {
        reportSendFailure(socket->lastError());
        return;
    }

    const icmp::EchoRequestId id { identifier, sequence++ };
    unsigned char request[requestSize];
    icmp::writeEchoRequest(request, sizeof request, id);

    const std::int64_t frequency = platform.frequency();
    const std::int64_t start = platform.counter();
    if (!socket->send(request, sizeof request, destination)) {
        reportSendFailure(socket->lastError());
        return;
    }
    if (const std::optional<qint64> micros = awaitReply(*socket, destination, id, start, frequency))
        finishMeasured(*micros, socket->wholeMilliseconds());
}

// The same steps as doPing(), over ICMPv6.
void PingWorker::doPing6()
{
    int error = 0;
    const std::unique_ptr<icmp::Socket6> socket = platform.openSocket6(&error);
    if (!socket) {
        qDebug() << "Socket creation failed for" << targetIp << ":" << error;
        if (const char *hint = platform.takeAccessHint())
            qDebug() << hint;
        finishProbe(-1);
        return;
    }
    icmp::Ipv6Address destination;
    if (const int readError = platform.readIpv6(ipv6Text.constData(), &destination)) {
        reportSendFailure(readError);
        return;
    }
    const auto identifier = static_cast<std::uint16_t>(reinterpret_cast<quintptr>(this));
    if (!socket->restrictTo(destination, identifier)) {
        reportSendFailure(socket->lastError());
        return;
    }

    const icmp::EchoRequestId id { identifier, sequence++ };
    unsigned char request[requestSize];
    icmp::writeEchoRequest6(request, sizeof request, id);

    const std::int64_t frequency = platform.frequency();
    const std::int64_t start = platform.counter();
    if (!socket->send(request, sizeof request, destination)) {
        reportSendFailure(socket->lastError());
        return;
    }
    if (const std::optional<qint64> micros = awaitReply(*socket, destination, id, start, frequency))
        finishMeasured(*micros, socket->wholeMilliseconds());
}

// Examines up to five datagrams, each awaited for the receive time-out: the
// latency of the matching reply, -1 when there was none, nothing when the
// worker was stopped meanwhile.
template <typename SocketType, typename Address>
std::optional<qint64> PingWorker::awaitReply(SocketType &socket, const Address &destination,
                                          icmp::EchoRequestId id, std::int64_t start,
                                          std::int64_t frequency)
{
    const WakeableWait<SocketType> wakeable(waitingMutex,
                                            waitingFor<SocketType>(waitingSocket, waitingSocket6), &socket);
    const std::int64_t timeoutCounts = frequency * receiveTimeoutMs / millisecondsPerSecond;
    unsigned char buffer[receiveBufferSize];
    for (int examined = 0; examined < maxDatagrams; ++examined) {
        const typename SocketType::Received received =
            receiveBefore(socket, buffer, platform.counter() + timeoutCounts, frequency);
        if (!running)
            return std::nullopt;
        // Nothing received, or a receive of 0 bytes: the probe ends.
        if (received.status != icmp::Socket::Received::Status::Datagram || received.length == 0)
            return -1;
        switch (classify(buffer, received.length, received.source, destination, id)) {
        case icmp::ReplyKind::WrongSource:
            qDebug() << "Received reply from wrong IP for" << targetIp << ":"
                     << addressText(received.source).c_str();
            break;
        case icmp::ReplyKind::TooSmall:
            qDebug() << "Received packet too small for" << targetIp << ", size:"
                     << qint64(received.length);
            break;
        case icmp::ReplyKind::Unreachable:
            return -1;
        case icmp::ReplyKind::BadChecksum:
        case icmp::ReplyKind::OtherType:
        case icmp::ReplyKind::Mismatch:
            break;
        case icmp::ReplyKind::Match:
            return latencySince(socket, start, received.arrival, frequency);
        }
    }
    return -1;
}

// One receive with the given deadline. stop() ends the wait through the
// socket's interrupt(), so it is not cut into slices to look at running.
template <typename SocketType>
typename SocketType::Received PingWorker::receiveBefore(SocketType &socket, unsigned char *buffer,
                                                        std::int64_t deadline,
                                                        std::int64_t frequency)
{
    if (!running)
        return {};
    const std::int64_t remaining = deadline - platform.counter();
    if (remaining <= 0)
        return SocketType::Received::timedOut();
    const std::int64_t remainingMs =
        (remaining * millisecondsPerSecond + frequency - 1) / frequency;
    return socket.receive(buffer, receiveBufferSize, int(remainingMs));
}

// The system's notes of the request's departure and the reply's arrival,
// where it gives ones that fit, are the start and end counts that a late
// send or wake-up would only move apart.
template <typename SocketType>
qint64 PingWorker::latencySince(SocketType &socket, std::int64_t start, std::int64_t arrival,
                             std::int64_t frequency)
{
    const std::int64_t now = platform.counter();
    const std::int64_t end = arrival > start && arrival <= now ? arrival : now;
    const std::int64_t departure = socket.departure();
    const std::int64_t begin = departure >= start && departure <= end ? departure : start;
    const std::int64_t latency = (end - begin) * microsecondsPerSecond / frequency;
    return latency < 0 ? -1 : qint64(latency);
}
