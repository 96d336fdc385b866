// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ECHORESPONDER_H
#define ZENTIRO_ECHORESPONDER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

// Answers ICMP echo requests to 127.0.0.0/8 addresses in place of the kernel
// (run it where net.ipv4.icmp_echo_ignore_all is 1, as in netns-run.sh), each
// target as configured. Raw sockets, so it needs CAP_NET_RAW; it runs on a
// thread of its own and sends every datagram from a timer queue, so that many
// delayed replies are honoured at once.
class EchoResponder
{
public:
    enum class Unreachable { None, FromTarget, FromOther };

    // What happens when a request for a target arrives. Everything but the
    // echo reply is sent at once, in the order of the fields below; the echo
    // reply follows after delayMs.
    struct Behaviour
    {
        bool reply = true;             // a matching echo reply
        int delayMs = 0;               // ... after this many milliseconds
        int delayMicros = 0;           // ... and this many microseconds more
        bool staleDuplicate = false;   // an echo reply carrying the previous sequence number
        int wrongIdentifier = 0;       // echo replies with another identifier
        int wrongSequence = 0;         // echo replies with another sequence number
        int wrongCode = 0;             // echo replies with code 1
        int tooShort = 0;              // datagrams from the target with 4 bytes of ICMP only
        int oversized = 0;             // echo replies with another sequence number, over 1024 bytes
        int badChecksum = 0;           // matching echo replies with a damaged checksum
        // Destination unreachables from the target about other traffic: a
        // UDP datagram to a closed port, another pinger's echo request, in turn.
        int foreignUnreachable = 0;
        int fromOthers = 0;            // copies of the matching reply from otherSource
        Unreachable unreachable = Unreachable::None; // destination unreachable ...
        int unreachableCode = 1;                      // ... with this code (1: host)
        QString otherSource = QStringLiteral("127.0.0.9");
    };

    EchoResponder();
    ~EchoResponder();
    EchoResponder(const EchoResponder &) = delete;
    EchoResponder &operator=(const EchoResponder &) = delete;

    // Targets without a behaviour of their own get this one (a reply at once).
    void setDefaultBehaviour(const Behaviour &behaviour);
    void setBehaviour(const QString &target, const Behaviour &behaviour);

    // Returns once requests are being received; false (see errorString()) if
    // the sockets could not be made.
    bool start();
    void stop();
    QString errorString() const;

    // ICMP messages (IPv4 header stripped) of the requests received per target.
    QList<QByteArray> requests(const QString &target) const;
    int requestCount(const QString &target) const;
    int totalRequestCount() const;
    void clearRequests();
    // How long each echo reply to the target was held, in µs: from the
    // kernel's stamp of the request's arrival to the reply's sending, so that
    // a busy machine's late wake-ups count in it as in the round trip.
    QList<qint64> replyHoldsMicros(const QString &target) const;

private:
    struct Outgoing
    {
        std::uint32_t source;      // network order
        std::uint32_t destination; // network order
        QByteArray message;        // ICMP message
        std::int64_t requestArrivalNs = 0; // wall clock; an echo reply's only
    };
    void run();
    void handleRequest(const unsigned char *datagram, std::size_t length, std::int64_t arrivalNs);
    // One datagram without waiting, with the kernel's arrival stamp; -1 when none.
    ssize_t receiveOne(unsigned char *buffer, std::size_t size, std::int64_t *arrivalNs);
    // The reply and the extra datagrams the target's behaviour asks for.
    void scheduleAnswers(const Behaviour &behaviour, std::uint32_t target, std::uint32_t requester,
                         const QByteArray &requestHeader, const QByteArray &request,
                         std::int64_t arrivalNs);
    void schedule(std::int64_t due, std::uint32_t source, std::uint32_t destination,
                  QByteArray message, std::int64_t requestArrivalNs = 0);
    void sendDatagram(std::uint32_t source, std::uint32_t destination, const QByteArray &message);

    mutable std::mutex mutex;
    Behaviour defaultBehaviour;
    std::map<std::uint32_t, Behaviour> behaviours;
    std::map<std::uint32_t, QList<QByteArray>> received;
    std::map<std::uint32_t, QList<qint64>> holds;
    int receivedTotal = 0;

    std::multimap<std::int64_t, Outgoing> queue; // by due time; responder thread only
    int receiveSocket = -1;
    int sendSocket = -1;
    int wakeFd = -1;
    std::thread thread;
    bool listening = false;
    std::condition_variable listeningChanged;
    QString error;
};

#endif // ZENTIRO_ECHORESPONDER_H
