// SPDX-License-Identifier: MIT
// ICMPv6 echo requests through the system's IPv6 ICMP helper, which needs no
// administrator rights.
#include "probe/icmp/icmphelper6_win.h"

#include "probe/icmp/helperrequest_win.h"

#include <iphlpapi.h>
#include <icmpapi.h>
#include <ws2tcpip.h>

#include <cstring>

#include "probe/icmp/icmpreply6.h"
#include "probe/icmp/icmpv6echo_win.h"
#include "probe/icmp/performancecounter_win.h"
#include "probe/icmp/wire.h"
#include "probe/icmp/wire6.h"

namespace icmp {
namespace {

// Makes a send-then-receive socket of the asynchronous echo call. openHelperSocket6() creates the
// handles and the request, which Helper6Socket then owns. send() starts a request and marks it
// pending; receive() waits for the request's event or the wake event, and outcome() builds an
// ICMPv6 message from the parsed reply and the header send() saved. Another send() is turned away
// until receive() has collected the pending outcome. The state is unguarded apart from the
// atomics, so one thread has to do the sending and receiving, while interrupt() may come from
// another.
constexpr std::size_t maxRequestData = 1024;
constexpr std::int64_t msPerSecond = 1000;
// Limits the request itself, whatever wait receive() is given: with no answer, a receive() of 5000
// ms called right after send() reports TimedOut after about 2000.
constexpr DWORD helperTimeoutMs = 2000;

// The ICMPv6 destination unreachable code for a status, or -1.
int unreachable6Code(DWORD status)
{
    switch (status) {
    case IP_DEST_NET_UNREACHABLE: // no route
        return 0;
    case IP_DEST_HOST_UNREACHABLE: // address unreachable
        // ICMPv6 numbers address unreachable 3, where ICMP for IPv4 has host unreachable as 1, so
        // the two tables can't be shared.
        return 3;
    case IP_DEST_PROT_UNREACHABLE:
    case IP_DEST_PORT_UNREACHABLE:
        return 4;
    default:
        return -1;
    }
}

sockaddr_in6 socketAddress6(const Ipv6Address &address)
{
    sockaddr_in6 result {};
    result.sin6_family = AF_INET6;
    std::memcpy(&result.sin6_addr, address.bytes, ipv6AddressSize);
    // A link-local address doesn't say which interface it belongs to, so the zone index has to
    // travel with the bytes.
    result.sin6_scope_id = address.scope;
    return result;
}

class Helper6Socket final : public Socket6
{
public:
    Helper6Socket(HANDLE icmp, std::unique_ptr<EchoRequest> request, HANDLE wake,
                  std::atomic<bool> &refused)
        : icmp(icmp), request(std::move(request)), wake(wake), refused(refused)
    {
    }

    ~Helper6Socket() override
    {
        // The system may still write into the reply buffer of a pending request. Ownership is
        // therefore passed on here instead of letting the buffer go with the other members.
        if (pending)
            releaseWhenFinished(std::move(request));
        ::IcmpCloseHandle(icmp);
        ::CloseHandle(wake);
    }

    bool restrictTo(const Ipv6Address &, std::uint16_t) override { return true; }

    bool send(const void *data, std::size_t size, const Ipv6Address &destination) override
    {
        if (pending || size < icmpHeaderSize || size - icmpHeaderSize > maxRequestData) {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        auto *bytes = static_cast<unsigned char *>(const_cast<void *>(data));
        std::memcpy(sentHeader, bytes, icmpHeaderSize);
        sentSize = size;
        target = destination;
        sockaddr_in6 source {};
        source.sin6_family = AF_INET6;
        sockaddr_in6 to = socketAddress6(destination);
        ::ResetEvent(request->done);
        // Clears what the last request left, so that outcome() can't take an old reply for the
        // answer to this one.
        std::memset(request->reply, 0, replySpace);
        sentAt = performanceCounter();
        const DWORD replies = ::Icmp6SendEcho2(
            icmp, request->done, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&requestEnded)),
            nullptr, &source, &to, bytes + icmpHeaderSize, WORD(size - icmpHeaderSize), nullptr,
            request->reply, replySpace, helperTimeoutMs);
        if (replies == 0 && ::GetLastError() != ERROR_IO_PENDING) {
            error = int(::GetLastError());
            return false;
        }
        if (replies != 0)
            ::SetEvent(request->done);
        pending = true;
        return true;
    }

    Received receive(void *buffer, std::size_t size, int milliseconds) override
    {
        if (interrupted)
            return fail(WSAESHUTDOWN);
        if (!pending) {
            if (::WaitForSingleObjectEx(wake, DWORD(milliseconds), TRUE) == WAIT_OBJECT_0)
                return fail(WSAESHUTDOWN);
            return Received::timedOut();
        }
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(milliseconds);
        const HANDLE handles[] = { request->done, wake };
        for (;;) {
            const ULONGLONG now = ::GetTickCount64();
            // Each pass waits only for what is left: a 500 ms wait woken by an APC after 120 ms
            // goes on for 380. Past the deadline the wait is 0, which still polls both events once
            // and keeps the unsigned subtraction from wrapping.
            const DWORD wait = now < deadline ? DWORD(deadline - now) : 0;
            switch (::WaitForMultipleObjectsEx(2, handles, FALSE, wait, TRUE)) {
            case WAIT_OBJECT_0:
                pending = false;
                return outcome(static_cast<unsigned char *>(buffer), size);
            case WAIT_OBJECT_0 + 1:
                return fail(WSAESHUTDOWN);
            case WAIT_IO_COMPLETION:
                continue;
            // The request stays pending, so a later receive() can still collect its outcome, and
            // send() fails until one does.
            case WAIT_TIMEOUT:
                return Received::timedOut();
            default:
                return fail(int(::GetLastError()));
            }
        }
    }

    int lastError() const override { return error; }
    // The helper reports round trips in whole milliseconds.
    bool wholeMilliseconds() const override { return true; }

    void interrupt() override
    {
        interrupted = true;
        ::SetEvent(wake);
    }

private:
    Received fail(int number)
    {
        error = number;
        return {};
    }

    Received outcome(unsigned char *buffer, std::size_t size)
    {
        const DWORD replies = ::Icmp6ParseReplies(request->reply, replySpace);
        Icmp6EchoReply reply;
        std::memcpy(&reply, request->reply, sizeof reply);
        const DWORD status = replies > 0 ? reply.status : ::GetLastError();
        if (status == IP_REQ_TIMED_OUT)
            return Received::timedOut();
        // No reply together with a success status means that the request ended without an outcome.
        // That counts as a refusal, just like an explicit denial, and is passed on through the
        // caller's flag.
        if (replies == 0 && (status == IP_SUCCESS || status == ERROR_ACCESS_DENIED)) {
            refused = true;
            return fail(ERROR_ACCESS_DENIED);
        }
        Received received;
        received.status = Socket::Received::Status::Datagram;
        received.source = target;
        // Only the address bytes are replaced by the replier's; the scope stays that of the
        // target.
        if (replies > 0)
            std::memcpy(received.source.bytes, reply.address.words, ipv6AddressSize);
        const int code = unreachable6Code(status);
        if (status == IP_SUCCESS && replies > 0 && size >= icmpHeaderSize) {
            // The reply is the request's own header with the type changed, which keeps the
            // identifier and sequence number. The echoed data is left out, so the length covers
            // the header alone.
            std::memcpy(buffer, sentHeader, icmpHeaderSize);
            buffer[icmpTypeOffset] = Echo6ReplyType;
            received.length = icmpHeaderSize;
            // Converts milliseconds to counter ticks: 12 ms at 10,000,000 counts per second gives
            // 120,000 ticks after sentAt. An unreachable leaves arrival at 0, meaning not noted.
            received.arrival = sentAt + std::int64_t(reply.roundTripTime) * performanceFrequency() / msPerSecond;
        } else if (code >= 0) {
            received.length = writeUnreachable6(buffer, size, static_cast<unsigned char>(code), sentHeader,
                                                sentSize, Ipv6Address(), target);
        } else {
            return fail(int(status));
        }
        if (received.length == 0)
            return fail(WSAEMSGSIZE);
        return received;
    }

    const HANDLE icmp;
    std::unique_ptr<EchoRequest> request;
    const HANDLE wake;
    std::atomic<bool> &refused;
    std::atomic<bool> interrupted { false };
    bool pending = false;
    unsigned char sentHeader[icmpHeaderSize] = {};
    std::size_t sentSize = 0;
    Ipv6Address target;
    std::int64_t sentAt = 0;
    int error = 0;
};

} // namespace

std::unique_ptr<Socket6> openHelperSocket6(int *error, std::atomic<bool> &refused)
{
    const HANDLE icmp = ::Icmp6CreateFile();
    if (icmp == INVALID_HANDLE_VALUE) {
        *error = int(::GetLastError());
        return nullptr;
    }
    auto request = std::make_unique<EchoRequest>();
    const HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!request->done || !wake) {
        *error = int(::GetLastError());
        if (wake)
            ::CloseHandle(wake);
        ::IcmpCloseHandle(icmp);
        return nullptr;
    }
    return std::make_unique<Helper6Socket>(icmp, std::move(request), wake, refused);
}

} // namespace icmp
