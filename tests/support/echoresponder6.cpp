// SPDX-License-Identifier: MIT
#include "support/echoresponder6.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "probe/icmp/checksum.h"
#include "probe/icmp/wire.h"
#include "probe/icmp/wire6.h"

namespace {

// Serves ICMPv6 echo requests from one background thread. start() opens the sockets and launches
// run(), which polls, receives a request and passes it to answer(); that records it, looks up the
// target's behaviour and sends each answer through sendFrom(). The mutex guards the behaviour and
// request maps, which callers share with the thread through setBehaviour() and requests(). stop()
// wakes the thread through the eventfd and joins it before closing the descriptors, so run() never
// polls a closed one.
constexpr int udpProtocol = 17;
constexpr int closedPortCode = 4;
constexpr int unreachableHostCode = 3;

QString failureText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

unsigned char *rawBytes(QByteArray &message)
{
    return reinterpret_cast<unsigned char *>(message.data());
}

// The IPv6 header of a packet of payloadLength bytes of nextHeader.
QByteArray ipv6Header(const unsigned char *source, const unsigned char *destination,
                      int payloadLength, int nextHeader)
{
    unsigned char header[icmp::ipv6HeaderSize] = {};
    // Version 6 in the high four bits; the traffic class and flow label stay zero.
    header[0] = 0x60;
    // Big-endian, high byte first: a payload of 1472 bytes (0x05C0) is stored as 0x05, 0xC0.
    header[icmp::ipv6PayloadLengthOffset] = static_cast<unsigned char>(payloadLength >> 8);
    header[icmp::ipv6PayloadLengthOffset + 1] = static_cast<unsigned char>(payloadLength & 0xFF);
    header[icmp::ipv6NextHeaderOffset] = static_cast<unsigned char>(nextHeader);
    header[icmp::ipv6HopLimitOffset] = icmp::ipv6DefaultHopLimit;
    std::memcpy(header + icmp::ipv6SourceOffset, source, icmp::ipv6AddressSize);
    std::memcpy(header + icmp::ipv6DestinationOffset, destination, icmp::ipv6AddressSize);
    return QByteArray(reinterpret_cast<const char *>(header), int(sizeof header));
}

// The ICMPv6 checksum, over the pseudo-header of the two addresses.
void putChecksum(QByteArray &message, const unsigned char *source, const unsigned char *destination)
{
    // The sum covers the checksum field itself, so whatever the request carried there has to be
    // zeroed first.
    message[int(icmp::icmpChecksumOffset)] = 0;
    message[int(icmp::icmpChecksumOffset) + 1] = 0;
    constexpr std::size_t addresses = 2 * icmp::ipv6AddressSize;
    // 40 bytes: two addresses, a 32-bit length, three zero bytes and the next header. Only the low
    // half of the length is filled in, so a 64-byte message puts 0 and 64 at offsets 34 and 35.
    unsigned char pseudo[addresses + 8] = {};
    std::memcpy(pseudo, source, icmp::ipv6AddressSize);
    std::memcpy(pseudo + icmp::ipv6AddressSize, destination, icmp::ipv6AddressSize);
    const int length = message.size();
    pseudo[addresses + 2] = static_cast<unsigned char>(length >> 8);
    pseudo[addresses + 3] = static_cast<unsigned char>(length & 0xFF);
    pseudo[sizeof pseudo - 1] = icmp::icmpv6Protocol;
    const QByteArray whole =
        QByteArray(reinterpret_cast<const char *>(pseudo), int(sizeof pseudo)) + message;
    const std::uint16_t sum = icmp::checksum(whole.constData(), whole.size());
    std::memcpy(rawBytes(message) + icmp::icmpChecksumOffset, &sum, 2);
}

// Builds a destination unreachable around the quoted packet. The checksum stays zero here because
// it depends on the addresses, which sendFrom() knows.
QByteArray errorMessage(int code, const QByteArray &quoted)
{
    QByteArray message(int(icmp::icmpHeaderSize), '\0');
    message[int(icmp::icmpTypeOffset)] = char(icmp::Destination6UnreachableType);
    message[int(icmp::icmpCodeOffset)] = char(code);
    return message + quoted;
}

} // namespace

EchoResponder6::~EchoResponder6()
{
    stop();
}

// Ends the process through qFatal() on text that is not an IPv6 address, so callers have no
// failure to check.
EchoResponder6::Address EchoResponder6::addressOf(const QString &text)
{
    Address address {};
    if (inet_pton(AF_INET6, text.toLatin1().constData(), address.data()) != 1)
        qFatal("EchoResponder6: not an IPv6 address: %s", qPrintable(text));
    return address;
}

void EchoResponder6::setBehaviour(const QString &target, const Behaviour &behaviour)
{
    const Address address = addressOf(target);
    // The result is dropped: the call is made so that a bad otherSource stops the process here, in
    // the caller, and not later on the responder thread.
    addressOf(behaviour.otherSource);
    std::lock_guard<std::mutex> lock(mutex);
    behaviours[address] = behaviour;
}

bool EchoResponder6::start()
{
    if (thread.joinable())
        return true;
    receiveSocket = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    // With IPPROTO_RAW the caller supplies the IPv6 header, which is what lets sendFrom() choose
    // any source address.
    sendSocket = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool ready = receiveSocket >= 0 && sendSocket >= 0 && wakeFd >= 0;
    if (!ready)
        error = failureText("socket");
    const int on = 1;
    // A raw ICMPv6 socket delivers no IPv6 header, so the address a request was sent to comes as
    // ancillary data. run() needs it to find the target.
    if (ready && setsockopt(receiveSocket, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) < 0) {
        error = failureText("IPV6_RECVPKTINFO");
        ready = false;
    }
    icmp6_filter filter;
    // Blocks every type and then lets echo requests through, so answer() need not check the type.
    ICMP6_FILTER_SETBLOCKALL(&filter);
    ICMP6_FILTER_SETPASS(icmp::Echo6RequestType, &filter);
    if (ready && setsockopt(receiveSocket, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) < 0) {
        error = failureText("ICMP6_FILTER");
        ready = false;
    }
    if (!ready) {
        // Closes whichever descriptors were opened; the error text survives for errorString().
        stop();
        return false;
    }
    // Requests sent from now on are received: the socket exists already.
    thread = std::thread(&EchoResponder6::run, this);
    return true;
}

void EchoResponder6::stop()
{
    if (thread.joinable()) {
        const std::uint64_t one = 1;
        // The eventfd is never read, so it stays readable until closed, and the wake-up holds even
        // if the thread is busy in answer() when it is written.
        retryOnEintr([&] { return write(wakeFd, &one, sizeof one); });
        thread.join();
    }
    for (int *fd : { &receiveSocket, &sendSocket, &wakeFd }) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

QList<QByteArray> EchoResponder6::requests(const QString &target) const
{
    const Address address = addressOf(target);
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = received.find(address);
    return found == received.end() ? QList<QByteArray>() : found->second;
}

void EchoResponder6::run()
{
    unsigned char message[65536];
    for (;;) {
        pollfd entries[2] = { { receiveSocket, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        // The wake-up is checked before the request socket, so requests still waiting when stop()
        // is called are left unanswered.
        if (retryOnEintr([&] { return poll(entries, 2, -1); }) < 0 || entries[1].revents)
            return;
        sockaddr_in6 from {};
        iovec part { message, sizeof message };
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in6_pktinfo))];
        // Built afresh for each request, because recvmsg() overwrites the name and control lengths
        // with what it received.
        msghdr header {};
        header.msg_name = &from;
        header.msg_namelen = sizeof from;
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // Must not block: if the datagram poll() announced is gone, a blocking call would wait
        // where the eventfd cannot wake it.
        const ssize_t length = retryOnEintr([&] { return recvmsg(receiveSocket, &header, MSG_DONTWAIT); });
        // The cast keeps the comparison signed, so a failed receive (-1) is skipped along with
        // messages too short to hold an ICMP header.
        if (length < ssize_t(icmp::icmpHeaderSize))
            continue;
        for (cmsghdr *entry = CMSG_FIRSTHDR(&header); entry; entry = CMSG_NXTHDR(&header, entry)) {
            if (entry->cmsg_level != IPPROTO_IPV6 || entry->cmsg_type != IPV6_PKTINFO)
                continue;
            in6_pktinfo info;
            std::memcpy(&info, CMSG_DATA(entry), sizeof info);
            Address target;
            Address requester;
            std::memcpy(target.data(), &info.ipi6_addr, target.size());
            std::memcpy(requester.data(), &from.sin6_addr, requester.size());
            answer(message, std::size_t(length), target, requester);
        }
    }
}

void EchoResponder6::answer(const unsigned char *request, std::size_t length, const Address &target,
                            const Address &requester)
{
    // Copied under the lock so that the sends and the delay below run without it, and
    // setBehaviour() and requests() do not wait for them. A target with no entry keeps the
    // defaults.
    Behaviour behaviour;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const QByteArray copy(reinterpret_cast<const char *>(request), int(length));
        received[target].append(copy);
        const auto found = behaviours.find(target);
        if (found != behaviours.end())
            behaviour = found->second;
    }
    const QByteArray requestBytes(reinterpret_cast<const char *>(request), int(length));
    // Identifier, sequence number and payload are kept from the request, so changing the type is
    // enough for a match; sendFrom() renews the checksum.
    QByteArray reply = requestBytes;
    reply[int(icmp::icmpTypeOffset)] = char(icmp::Echo6ReplyType);
    // Rebuilt as the requester sent it, from requester to target, since an error message quotes
    // the original packet.
    const QByteArray requestHeader =
        ipv6Header(requester.data(), target.data(), int(length), icmp::icmpv6Protocol);
    for (int i = 0; i < behaviour.wrongIdentifier; ++i) {
        QByteArray other = reply;
        // Flips bits in the first identifier byte by the copy's number: 0x12 becomes 0x13, 0x10,
        // 0x11 for the first three. The first 255 copies all differ from the request.
        other[int(icmp::icmpIdentifierOffset)] = char(other.at(int(icmp::icmpIdentifierOffset)) ^ (i + 1));
        sendFrom(target, requester, other);
    }
    for (int i = 0; i < behaviour.badChecksum; ++i)
        sendFrom(target, requester, reply, true);
    for (int i = 0; i < behaviour.foreignUnreachable; ++i) {
        QByteArray quoted = requestHeader + requestBytes.left(int(icmp::icmpHeaderSize));
        if (i % 2 == 0) {
            quoted[int(icmp::ipv6NextHeaderOffset)] = char(udpProtocol);
            // Ports 40000 and 33434, 16 bytes, no checksum.
            quoted.replace(int(icmp::ipv6HeaderSize), 8, QByteArray::fromHex("9c40829a00100000"));
            sendFrom(target, requester, errorMessage(closedPortCode, quoted));
        } else {
            const int identifier = int(icmp::ipv6HeaderSize + icmp::icmpIdentifierOffset);
            // XOR with a nonzero value always changes the byte, so the quoted request cannot match
            // the real one.
            quoted[identifier] = char(quoted.at(identifier) ^ 0x5A);
            sendFrom(target, requester, errorMessage(unreachableHostCode, quoted));
        }
    }
    if (behaviour.unreachable)
        sendFrom(target, requester,
                 errorMessage(unreachableHostCode, requestHeader + requestBytes.left(int(icmp::icmpHeaderSize))));
    for (int i = 0; i < behaviour.fromOther; ++i)
        sendFrom(addressOf(behaviour.otherSource), requester, reply);
    if (!behaviour.reply)
        return;
    // Sleeps on the responder thread, so later requests wait in the socket until this reply is
    // out.
    if (behaviour.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(behaviour.delayMs));
    sendFrom(target, requester, reply);
}

// Takes the message by value, so the checksum written here leaves the caller's reply intact for
// the next send. A failed send is only logged, and the remaining answers still go out.
void EchoResponder6::sendFrom(const Address &source, const Address &destination, QByteArray message,
                              bool damaged)
{
    putChecksum(message, source.data(), destination.data());
    // One flipped bit in a correct checksum is certain to make it wrong.
    if (damaged)
        message[int(icmp::icmpChecksumOffset)] = char(message.at(int(icmp::icmpChecksumOffset)) ^ 0x01);
    const QByteArray packet =
        ipv6Header(source.data(), destination.data(), message.size(), icmp::icmpv6Protocol) + message;
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    std::memcpy(&address.sin6_addr, destination.data(), destination.size());
    if (retryOnEintr([&] {
            return sendto(sendSocket, packet.constData(), size_t(packet.size()), 0,
                          reinterpret_cast<const sockaddr *>(&address), sizeof address);
        })
        < 0)
        qWarning("EchoResponder6: sendto failed: %s", strerror(errno));
}
