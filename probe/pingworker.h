// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PINGWORKER_H
#define ZENTIRO_PINGWORKER_H

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "probe/icmp/checksum.h"
#include "probe/icmp/icmpplatform.h"
#include "probe/icmp/icmpreply.h"
#include "probe/measurequeue.h"

class QTimer;

// Probes one IPv4 address with an ICMP echo request once a second and
// reports each round-trip time in milliseconds, or -1. A target with a ":"
// is an IPv6 literal, probed with ICMPv6 echo the same way.
class PingWorker : public QObject
{
    Q_OBJECT

public:
    explicit PingWorker(const QString &targetIp, QObject *parent = nullptr);
    PingWorker(const QString &targetIp, icmp::Platform &platform, QObject *parent = nullptr);
    ~PingWorker() override;

    const QString targetIp;
    // Each result's microseconds, one put in just before each resultReady.
    const std::shared_ptr<MeasureQueue> measures;

    // Stack for a worker's thread: a probe needs about 9 KB, the default
    // 8 MB would cost 2 GB of address space for a /24. The C library keeps
    // up to 40 MB of ended threads' stacks for new ones; at this size a
    // thousand workers fit, and stopping and starting them maps and unmaps
    // no memory (each unmapping interrupts every core). The address
    // sanitizer's padded frames need several times more.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr unsigned threadStackSize = 256 * 1024;
#else
    static constexpr unsigned threadStackSize = 32 * 1024;
#endif

signals:
    void resultReady(QString ip, int latency);

public slots:
    void startPing();
    void stop();

private:
    void doPing();
    void doPing6();
    void finishProbe(int latency, const MeasureQueue::Measure &measure = {});
    void finishMeasured(qint64 micros, bool wholeMs);
    // The steps of one probe, once the request has left, for either family.
    template <typename SocketType, typename Address>
    std::optional<qint64> awaitReply(SocketType &socket, const Address &destination,
                                  icmp::EchoRequestId id, std::int64_t start,
                                  std::int64_t frequency);
    template <typename SocketType>
    typename SocketType::Received receiveBefore(SocketType &socket, unsigned char *buffer,
                                                std::int64_t deadline, std::int64_t frequency);
    template <typename SocketType>
    qint64 latencySince(SocketType &socket, std::int64_t start, std::int64_t arrival,
                     std::int64_t frequency);
    void reportSendFailure(int error);

    // Lets the test suite reach the sequence number and single probes.
    friend struct PingWorkerTestAccess;

    // The target as ASCII where it is an IPv6 literal, else empty.
    const QByteArray ipv6Text;
    std::atomic<bool> running;
    QTimer *timer;
    quint16 sequence;
    icmp::Platform &platform;
    bool libraryStarted;
    // Set by stop(); keeps a stop that comes before the thread has started
    // from being undone by startPing().
    std::atomic<bool> stopRequested;
    // The socket of the probe waiting for its reply, which stop() wakes.
    QMutex waitingMutex;
    icmp::Socket *waitingSocket;
    icmp::Socket6 *waitingSocket6;
};

#endif // ZENTIRO_PINGWORKER_H
