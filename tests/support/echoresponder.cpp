// SPDX-License-Identifier: MIT
#include "support/echoresponder.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/eintr.h"
#include "probe/icmp/checksum.h"
#include "probe/icmp/wire.h"

namespace {

// Plays ICMP hosts on loopback: a thread reads echo requests from one raw socket and sends,
// through another, the answers that the target's behaviour asks for. The thread alternates between
// sending what is due in a time-ordered queue and sleeping until the next due time, a request or a
// stop. Each accepted request is recorded and turned into queue entries. Callers and the thread
// share the behaviours and records under the mutex; the queue has no lock, because the thread
// alone uses it until stop has joined it.
constexpr int receiveBufferBytes = 8 << 20;

// Due times use the monotonic clock, so setting the system time neither delays nor hastens an
// answer.
std::int64_t nowNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The clock of the kernel's arrival stamps.
std::int64_t wallNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The result is in network byte order, as in a datagram, so it can be compared with addresses
// copied from one. Text that does not parse ends the program.
std::uint32_t addressOf(const QString &text)
{
    in_addr address {};
    if (inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1)
        qFatal("EchoResponder: not an IPv4 address: %s", qPrintable(text));
    return address.s_addr;
}

bool isLoopback(std::uint32_t address)
{
    return (ntohl(address) >> 24) == 127;
}

unsigned char *bytes(QByteArray &message)
{
    return reinterpret_cast<unsigned char *>(message.data());
}

// Has to follow the last change to the message, since the sum covers all of its bytes.
void putChecksum(QByteArray &message)
{
    icmp::storeIcmpChecksum(bytes(message), message.size());
}

// Little-endian 16-bit field, the way the prober stores identifier and sequence.
quint16 field16(QByteArray &message, std::size_t offset)
{
    return icmp::readLittleEndian16(bytes(message) + offset);
}

void setField16(QByteArray &message, std::size_t offset, quint16 value)
{
    icmp::writeLittleEndian16(bytes(message) + offset, value);
}

// A destination unreachable quoting an IPv4 header and the first 8 bytes of
// what it carried.
QByteArray unreachableQuoting(int code, const QByteArray &quoted)
{
    QByteArray message(int(icmp::icmpHeaderSize), '\0');
    message[int(icmp::icmpTypeOffset)] = char(ICMP_DEST_UNREACH);
    message[int(icmp::icmpCodeOffset)] = char(code);
    message += quoted;
    putChecksum(message);
    return message;
}

// Traffic of someone else's from requester to target, as a quote: a UDP
// datagram to a closed port, or an echo request with another identifier.
QByteArray foreignQuote(int index, const QByteArray &requestHeader, QByteArray request)
{
    constexpr char udpProtocol = 17;
    QByteArray header = requestHeader;
    if (index % 2 == 0) {
        header[int(icmp::ipv4ProtocolOffset)] = udpProtocol;
        // Ports 40000 and 33434, 16 bytes, no checksum.
        return header + QByteArray::fromHex("9c40829a00100000");
    }
    // The cast wraps 65535 + 1 to 0, so the identifier differs from the request's in every case.
    // The request is a copy here, and the caller's stays as it was.
    setField16(request, icmp::icmpIdentifierOffset,
               quint16(field16(request, icmp::icmpIdentifierOffset) + 1));
    putChecksum(request);
    return header + request.left(int(icmp::icmpHeaderSize));
}

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

EchoResponder::EchoResponder() = default;

// A std::thread destroyed while still joinable would terminate the program, so it is joined first.
EchoResponder::~EchoResponder()
{
    stop();
}

// Applies from the next request handled; answers already queued are not changed.
void EchoResponder::setDefaultBehaviour(const Behaviour &behaviour)
{
    std::lock_guard<std::mutex> lock(mutex);
    defaultBehaviour = behaviour;
}

void EchoResponder::setBehaviour(const QString &target, const Behaviour &behaviour)
{
    const std::uint32_t address = addressOf(target);
    // Called only for its check: a bad otherSource ends the program here, in the caller, and not
    // later on the thread.
    addressOf(behaviour.otherSource);
    std::lock_guard<std::mutex> lock(mutex);
    behaviours[address] = behaviour;
}

// Returns true only once the thread is running. After a failure, stop closes whatever was opened
// and errorString gives the reason.
bool EchoResponder::start()
{
    if (thread.joinable())
        return true;
    receiveSocket = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    // With IPPROTO_RAW the sender supplies the IPv4 header itself, which lets an answer carry the
    // address of whichever target was asked.
    sendSocket = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool ready = receiveSocket >= 0 && sendSocket >= 0 && wakeFd >= 0;
    if (!ready)
        error = errnoText("socket");
    if (ready) {
        // A whole burst of requests arrives at once; none may be dropped.
        // In a user namespace only SO_RCVBUF (up to net.core.rmem_max) is allowed.
        if (setsockopt(receiveSocket, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes,
                       sizeof receiveBufferBytes)
                < 0
            && (errno != EPERM
                || setsockopt(receiveSocket, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes,
                              sizeof receiveBufferBytes)
                    < 0)) {
            error = errnoText("SO_RCVBUFFORCE");
            ready = false;
        }
    }
    const int on = 1;
    if (ready && setsockopt(receiveSocket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) < 0) {
        error = errnoText("SO_TIMESTAMPNS");
        ready = false;
    }
    if (ready) {
        icmp_filter filter {};
        // Set bits block a type. ICMP_ECHO is 8, so clearing bit 8 alone lets echo requests in and
        // keeps out the replies sent over the same loopback.
        filter.data = ~(1U << ICMP_ECHO);
        if (setsockopt(receiveSocket, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) < 0) {
            error = errnoText("ICMP_FILTER");
            ready = false;
        }
    }
    if (!ready) {
        stop();
        return false;
    }
    // Needs no lock, as no thread runs yet; it must come before the thread starts, or it could
    // erase the thread's own true.
    listening = false;
    thread = std::thread(&EchoResponder::run, this);
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a thread that signalled before this wait began, as well as spurious
    // wakeups.
    listeningChanged.wait(lock, [this] { return listening; });
    return true;
}

void EchoResponder::stop()
{
    if (thread.joinable()) {
        const std::uint64_t one = 1;
        // Nothing reads the counter back, so wakeFd stays readable and the next ppoll returns at
        // once, even if the thread was busy during the write.
        retryOnEintr([&] { return write(wakeFd, &one, sizeof one); });
        // The thread uses the descriptors and the queue, so it must have ended before they are
        // closed and cleared.
        thread.join();
    }
    // Setting -1 makes a second stop harmless and lets start open new descriptors. It also serves
    // a start that failed halfway, where some are still -1.
    for (int *fd : { &receiveSocket, &sendSocket, &wakeFd }) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    queue.clear();
}

QString EchoResponder::errorString() const
{
    return error;
}

// Gives a copy made under the lock, which later requests do not change; a target that was not
// asked gives an empty list.
QList<QByteArray> EchoResponder::requests(const QString &target) const
{
    const std::uint32_t address = addressOf(target);
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = received.find(address);
    return found == received.end() ? QList<QByteArray>() : found->second;
}

// Microseconds from the kernel's arrival stamp of a request to just after its reply was sent, in
// sending order.
QList<qint64> EchoResponder::replyHoldsMicros(const QString &target) const
{
    const std::uint32_t address = addressOf(target);
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = holds.find(address);
    return found == holds.end() ? QList<qint64>() : found->second;
}

int EchoResponder::requestCount(const QString &target) const
{
    return requests(target).size();
}

int EchoResponder::totalRequestCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return receivedTotal;
}

// Behaviours and queued answers stay, so a reply still waiting adds its hold time after the
// clearing.
void EchoResponder::clearRequests()
{
    std::lock_guard<std::mutex> lock(mutex);
    received.clear();
    holds.clear();
    receivedTotal = 0;
}

void EchoResponder::run()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        listening = true;
    }
    listeningChanged.notify_all();

    // An IPv4 datagram has at most 65535 bytes, so none is cut short.
    unsigned char datagram[65536];
    for (;;) {
        const std::int64_t now = nowNs();
        while (!queue.empty() && queue.begin()->first <= now) {
            const Outgoing &next = queue.begin()->second;
            sendDatagram(next.source, next.destination, next.message);
            if (next.requestArrivalNs > 0) {
                // Both times come from the realtime clock; the monotonic due times could not be
                // subtracted from an arrival stamp.
                const qint64 heldMicros = (wallNs() - next.requestArrivalNs) / 1000;
                std::lock_guard<std::mutex> lock(mutex);
                holds[next.source].append(heldMicros);
            }
            // next refers into this entry, so it is erased only after its last use.
            queue.erase(queue.begin());
        }

        pollfd entries[2] = { { receiveSocket, POLLIN, 0 }, { wakeFd, POLLIN, 0 } };
        timespec timeout {};
        // A null timeout lets ppoll sleep without limit while nothing is queued.
        timespec *timeoutPointer = nullptr;
        if (!queue.empty()) {
            // Everything due by now has been sent, so wait is positive: 1500000000 ns becomes 1 s
            // and 500000000 ns.
            const std::int64_t wait = queue.begin()->first - now;
            timeout.tv_sec = wait / 1000000000;
            timeout.tv_nsec = wait % 1000000000;
            timeoutPointer = &timeout;
        }
        if (retryOnEintr([&] { return ppoll(entries, 2, timeoutPointer, nullptr); }) < 0) {
            qWarning("EchoResponder: poll failed: %s", strerror(errno));
            return;
        }
        // Checked before the requests, so a stop wins over waiting traffic and answers not yet due
        // are dropped.
        if (entries[1].revents)
            return;
        if (!(entries[0].revents & POLLIN))
            continue;
        // Take everything queued so a burst is answered in one go.
        for (;;) {
            std::int64_t arrivalNs = 0;
            const ssize_t length = receiveOne(datagram, sizeof datagram, &arrivalNs);
            // With MSG_DONTWAIT an emptied socket gives a negative length, which ends the inner
            // loop and leads back to sending.
            if (length < 0)
                break;
            handleRequest(datagram, std::size_t(length), arrivalNs);
        }
    }
}

// Leaves *arrivalNs alone when no stamp came with the datagram. The caller's 0 then stays, and run
// records no hold time for it.
ssize_t EchoResponder::receiveOne(unsigned char *buffer, std::size_t size, std::int64_t *arrivalNs)
{
    iovec part { buffer, size };
    // The control macros read cmsghdr structures in place, so the byte array needs their
    // alignment.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = retryOnEintr([&] { return recvmsg(receiveSocket, &message, MSG_DONTWAIT); });
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); length >= 0 && entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp {};
            std::memcpy(&stamp, CMSG_DATA(entry), sizeof stamp);
            *arrivalNs = std::int64_t(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
        }
    }
    return length;
}

void EchoResponder::handleRequest(const unsigned char *datagram, std::size_t length, std::int64_t arrivalNs)
{
    if (length < icmp::ipv4HeaderSize)
        return;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and options can raise
    // that to 60.
    const std::size_t headerLength = std::size_t(datagram[0] & 0x0F) * 4;
    // Guarantees a whole ICMP header behind the IPv4 header, which the fixed offsets used from
    // here on rely on.
    if (headerLength < icmp::ipv4HeaderSize || headerLength + icmp::icmpHeaderSize > length
        || datagram[icmp::ipv4ProtocolOffset] != IPPROTO_ICMP)
        return;
    std::uint32_t requester;
    std::uint32_t target;
    std::memcpy(&requester, datagram + icmp::ipv4SourceOffset, 4);
    std::memcpy(&target, datagram + icmp::ipv4DestinationOffset, 4);
    // Answers loopback targets only, whatever else shows up.
    if (!isLoopback(target) || !isLoopback(requester) || datagram[headerLength] != ICMP_ECHO)
        return;

    const QByteArray request(reinterpret_cast<const char *>(datagram + headerLength),
                             int(length - headerLength));
    Behaviour behaviour;
    {
        // The request is recorded before any answer to it is queued, so a caller that has received
        // an answer finds the request. The behaviour is copied so that scheduling runs without the
        // lock.
        std::lock_guard<std::mutex> lock(mutex);
        received[target].append(request);
        ++receivedTotal;
        const auto found = behaviours.find(target);
        behaviour = found == behaviours.end() ? defaultBehaviour : found->second;
    }
    const QByteArray requestHeader(reinterpret_cast<const char *>(datagram), int(headerLength));
    scheduleAnswers(behaviour, target, requester, requestHeader, request, arrivalNs);
}

// Queues the unwanted answers first and the real reply last. Those without a delay share one due
// time and leave in the order of this code, so even an undelayed reply comes after all the others.
void EchoResponder::scheduleAnswers(const Behaviour &behaviour, std::uint32_t target,
                                    std::uint32_t requester, const QByteArray &requestHeader,
                                    const QByteArray &request, std::int64_t arrivalNs)
{
    const std::int64_t now = nowNs();
    // An echo reply returns the request's identifier, sequence and data, so only type, code and
    // checksum are changed.
    QByteArray reply = request;
    reply[0] = char(ICMP_ECHOREPLY);
    reply[1] = 0;
    putChecksum(reply);

    // Each variant starts from the good reply and gets a fitting checksum, so the prober has to
    // reject it for the changed field and not for a bad sum.
    auto variant = [&](auto change) {
        QByteArray message = reply;
        change(message);
        putChecksum(message);
        schedule(now, target, requester, message);
    };
    constexpr std::size_t identifierOffset = icmp::icmpIdentifierOffset;
    constexpr std::size_t sequenceOffset = icmp::icmpSequenceOffset;
    // A request with sequence 5 gets an extra answer with 4; sequence 0 wraps to 65535.
    if (behaviour.staleDuplicate)
        variant([](QByteArray &m) { setField16(m, sequenceOffset, quint16(field16(m, sequenceOffset) - 1)); });
    // With a count of 3, identifier 100 is answered as 101, 102 and 103.
    for (int i = 0; i < behaviour.wrongIdentifier; ++i)
        variant([i](QByteArray &m) { setField16(m, identifierOffset, quint16(field16(m, identifierOffset) + 1 + i)); });
    for (int i = 0; i < behaviour.wrongSequence; ++i)
        variant([i](QByteArray &m) { setField16(m, sequenceOffset, quint16(field16(m, sequenceOffset) + 1000 + i)); });
    for (int i = 0; i < behaviour.wrongCode; ++i)
        variant([](QByteArray &m) { m[1] = 1; });
    // Four bytes hold type, code and checksum, and end before the identifier.
    for (int i = 0; i < behaviour.tooShort; ++i)
        schedule(now, target, requester, reply.left(4));
    for (int i = 0; i < behaviour.oversized; ++i) {
        variant([i](QByteArray &m) {
            constexpr int oversizedData = 1200; // more than a prober's 1024-byte buffer
            // Starting at 2000 keeps these sequences apart from those of wrongSequence, which
            // start at 1000, for counts up to 1000.
            setField16(m, sequenceOffset, quint16(field16(m, sequenceOffset) + 2000 + i));
            m.append(QByteArray(oversizedData, 'z'));
        });
    }
    const std::uint32_t other = addressOf(behaviour.otherSource);
    for (int i = 0; i < behaviour.fromOthers; ++i)
        schedule(now, other, requester, reply);
    // Does not go through variant, which would compute a fitting checksum again. XOR with a
    // nonzero value changes the byte whatever it was.
    for (int i = 0; i < behaviour.badChecksum; ++i) {
        QByteArray damaged = reply;
        damaged[int(icmp::icmpChecksumOffset)] = char(damaged[int(icmp::icmpChecksumOffset)] ^ 0x5A);
        schedule(now, target, requester, damaged);
    }
    for (int i = 0; i < behaviour.foreignUnreachable; ++i)
        schedule(now, target, requester,
                 unreachableQuoting(ICMP_PORT_UNREACH, foreignQuote(i, requestHeader, request)));
    // Quotes the request's own header and first 8 bytes, so unlike the foreign quotes this one
    // matches what the prober sent.
    if (behaviour.unreachable != Unreachable::None)
        schedule(now, behaviour.unreachable == Unreachable::FromTarget ? target : other, requester,
                 unreachableQuoting(behaviour.unreachableCode,
                                    requestHeader + request.left(int(icmp::icmpHeaderSize))));
    // The two delays add up: 2 ms and 500 µs make the reply due 2500000 ns after now. Of the calls
    // here, this one alone passes arrivalNs on.
    if (behaviour.reply)
        schedule(now + std::int64_t(behaviour.delayMs) * 1000000
                     + std::int64_t(behaviour.delayMicros) * 1000,
                 target, requester, reply, arrivalNs);
}

void EchoResponder::schedule(std::int64_t due, std::uint32_t source, std::uint32_t destination,
                             QByteArray message, std::int64_t requestArrivalNs)
{
    // Same due time keeps the order of scheduling.
    queue.emplace_hint(queue.upper_bound(due), due,
                       Outgoing { source, destination, message, requestArrivalNs });
}

void EchoResponder::sendDatagram(std::uint32_t source, std::uint32_t destination,
                                 const QByteArray &message)
{
    // Keeps every datagram on this machine, whatever was queued.
    if (!isLoopback(destination))
        return;
    QByteArray datagram(int(icmp::ipv4HeaderSize), '\0');
    icmp::writeIpv4Header(bytes(datagram), std::size_t(message.size()), source, destination);
    // The IPv4 checksum covers the header alone, so it is taken before the message is appended,
    // and stored at byte 10 of the header.
    const quint16 headerSum = icmp::checksum(datagram.constData(), datagram.size());
    std::memcpy(datagram.data() + 10, &headerSum, 2);
    datagram.append(message);

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = destination;
    const ssize_t sent = retryOnEintr([&] {
        return sendto(sendSocket, datagram.constData(), size_t(datagram.size()), 0,
                      reinterpret_cast<const sockaddr *>(&address), sizeof address);
    });
    // A failed send is only logged: the entry still leaves the queue and is not tried again.
    if (sent < 0)
        qWarning("EchoResponder: sendto failed: %s", strerror(errno));
}
