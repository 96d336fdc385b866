// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ECHORESPONDER6_H
#define ZENTIRO_ECHORESPONDER6_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

// Answers ICMPv6 echo requests in place of the kernel (run it where
// net.ipv6.icmp.echo_ignore_all is 1, as in netns-ipv6-run.sh), each target
// as configured, at once and in the order of the fields below, the matching
// reply last. It writes whole IPv6 packets, so that it can send from
// another address and with a damaged checksum; it needs CAP_NET_RAW.
class EchoResponder6
{
public:
    struct Behaviour
    {
        int wrongIdentifier = 0;    // echo replies to another pinger (another identifier)
        int badChecksum = 0;        // matching echo replies with a damaged checksum
        // Destination unreachables from the target about other traffic: a
        // UDP datagram to a closed port, another pinger's echo request, in turn.
        int foreignUnreachable = 0;
        bool unreachable = false;   // a destination unreachable quoting the request
        int fromOther = 0;          // copies of the matching reply from otherSource
        bool reply = true;          // the matching echo reply
        int delayMs = 0;            // ... sent after this many milliseconds
        QString otherSource = QStringLiteral("fd00:7a::9");
    };

    EchoResponder6() = default;
    ~EchoResponder6();
    EchoResponder6(const EchoResponder6 &) = delete;
    EchoResponder6 &operator=(const EchoResponder6 &) = delete;

    // Targets without a behaviour of their own get a reply at once.
    void setBehaviour(const QString &target, const Behaviour &behaviour);
    // Returns once requests are being received; false (see errorString()) if
    // the sockets could not be made.
    bool start();
    void stop();
    QString errorString() const { return error; }
    // The ICMPv6 messages of the requests received for a target.
    QList<QByteArray> requests(const QString &target) const;

private:
    using Address = std::array<unsigned char, 16>;
    static Address addressOf(const QString &text);
    void run();
    void answer(const unsigned char *request, std::size_t length, const Address &target,
                const Address &requester);
    void sendFrom(const Address &source, const Address &destination, QByteArray message,
                  bool damaged = false);

    mutable std::mutex mutex;
    std::map<Address, Behaviour> behaviours;
    std::map<Address, QList<QByteArray>> received;
    int receiveSocket = -1;
    int sendSocket = -1;
    int wakeFd = -1;
    std::thread thread;
    QString error;
};

#endif // ZENTIRO_ECHORESPONDER6_H
