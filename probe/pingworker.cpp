#include "probe/pingworker.h"

#include <QByteArray>
#include <QDebug>
#include <QThread>
#include <QTimer>

#include <cstring>

#include "probe/icmpreply.h"
#include "probe/ipv4text.h"

namespace {
constexpr int probeIntervalMs = 1000;
constexpr int receiveTimeoutMs = 2000;
// Longest a probe keeps waiting after stop() before it notices.
constexpr int waitSliceMs = 50;
constexpr int maxDatagrams = 5;
constexpr int receiveBufferSize = 1024;
constexpr int requestSize = 32;
constexpr unsigned char echoRequestType = 8;

void storeLittleEndian16(unsigned char *bytes, quint16 value)
{
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}
} // namespace

PingWorker::PingWorker(const QString &targetIp, QObject *parent)
    : PingWorker(targetIp, icmp::Platform::system(), parent)
{
}

PingWorker::PingWorker(const QString &targetIp, icmp::Platform &platform, QObject *parent)
    : QObject(parent),
      targetIp(targetIp),
      running(false),
      timer(new QTimer(this)),
      sequence(1),
      platform(platform),
      libraryStarted(false),
      stopRequested(false),
      waitingSocket(nullptr)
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
    }
    if (timer->thread() == QThread::currentThread())
        timer->stop();
}

void PingWorker::finishProbe(int latency)
{
    // A worker stopped meanwhile reports nothing more.
    if (running)
        emit resultReady(targetIp, latency);
}

void PingWorker::doPing()
{
    if (!running)
        return;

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

    // Base 10 like the address boxes; text that is no address goes nowhere.
    const QByteArray text = targetIp.toUtf8();
    std::uint32_t destination = 0;
    if (!icmp::parseIpv4(text.constData(), std::size_t(text.size()), &destination)) {
        qDebug() << "Sendto failed for" << targetIp << ":" << platform.invalidArgumentError();
        finishProbe(-1);
        return;
    }
    if (!socket->restrictTo(destination)) {
        qDebug() << "Sendto failed for" << targetIp << ":" << socket->lastError();
        finishProbe(-1);
        return;
    }

    unsigned char request[requestSize];
    std::memset(request, 0, sizeof request);
    request[0] = echoRequestType;
    const icmp::EchoRequestId id { static_cast<std::uint16_t>(reinterpret_cast<quintptr>(this)),
                                   sequence };
    ++sequence;
    storeLittleEndian16(request + 4, id.identifier);
    storeLittleEndian16(request + 6, id.sequence);
    // Summed and stored as little-endian words, which gives the wire checksum.
    const quint16 sum = checksum(request, requestSize);
    std::memcpy(request + 2, &sum, sizeof sum);

    const std::int64_t frequency = platform.frequency();
    const std::int64_t start = platform.counter();
    if (!socket->send(request, sizeof request, destination)) {
        qDebug() << "Sendto failed for" << targetIp << ":" << socket->lastError();
        finishProbe(-1);
        return;
    }

    // Lets stop() wake the wait below; unset again before the socket goes.
    struct WaitingSocket
    {
        PingWorker &worker;
        WaitingSocket(PingWorker &worker, icmp::Socket *socket) : worker(worker)
        {
            QMutexLocker locker(&worker.waitingMutex);
            worker.waitingSocket = socket;
        }
        ~WaitingSocket()
        {
            QMutexLocker locker(&worker.waitingMutex);
            worker.waitingSocket = nullptr;
        }
    } waiting(*this, socket.get());

    const std::int64_t timeoutCounts = frequency * receiveTimeoutMs / 1000;
    unsigned char buffer[receiveBufferSize];
    int counted = 0;
    while (counted < maxDatagrams) {
        // Wait in slices so that stop() ends the probe without sitting out the time-out.
        const std::int64_t deadline = platform.counter() + timeoutCounts;
        bool readable = false;
        while (!readable) {
            if (!running)
                return;
            const std::int64_t remaining = deadline - platform.counter();
            if (remaining <= 0) {
                finishProbe(-1);
                return;
            }
            const std::int64_t remainingMs = (remaining * 1000 + frequency - 1) / frequency;
            const int slice = int(qMin<std::int64_t>(remainingMs, waitSliceMs));
            switch (socket->waitReadable(slice)) {
            case icmp::Socket::WaitResult::Readable:
                readable = true;
                break;
            case icmp::Socket::WaitResult::TimedOut:
                break;
            case icmp::Socket::WaitResult::Failed:
                finishProbe(-1);
                return;
            }
        }

        std::uint32_t source = 0;
        const long length = socket->receive(buffer, sizeof buffer, &source);
        if (length <= 0) {
            finishProbe(-1);
            return;
        }
        switch (icmp::classifyReply(buffer, std::size_t(length), source, destination, id)) {
        case icmp::ReplyKind::WrongSource:
            qDebug() << "Received reply from wrong IP for" << targetIp << ":"
                     << icmp::formatIpv4(source).c_str();
            break;
        case icmp::ReplyKind::TooSmall:
            qDebug() << "Received packet too small for" << targetIp << ", size:" << length;
            break;
        case icmp::ReplyKind::Unreachable:
            finishProbe(-1);
            return;
        case icmp::ReplyKind::OtherType:
        case icmp::ReplyKind::Mismatch:
            break;
        case icmp::ReplyKind::Match: {
            // The system's note of the reply's arrival, where it gives one
            // that fits, is the end count the wake-up would only delay.
            const std::int64_t now = platform.counter();
            const std::int64_t arrival = socket->arrivalTime();
            const std::int64_t end = arrival > start && arrival <= now ? arrival : now;
            const std::int64_t latency = (end - start) * 1000 / frequency;
            finishProbe(latency < 0 ? -1 : int(latency));
            return;
        }
        }
        ++counted;
    }
    finishProbe(-1);
}
