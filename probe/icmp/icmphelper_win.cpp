// SPDX-License-Identifier: MIT
// Echo requests through the system's ICMP helper, for users without the
// administrator rights that raw sockets demand.
#include "probe/icmp/icmphelper_win.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <cstring>

#include "probe/icmp/echodatagram.h"
#include "probe/icmp/helperrequest_win.h"
#include "probe/icmp/performancecounter_win.h"
#include "probe/icmp/wire.h"

namespace icmp {
namespace {

// Runs one asynchronous echo request at a time and presents its result as a received IPv4
// datagram. openHelperSocket() gathers the handles and the request buffer and hands them to
// HelperSocket. There send() saves the ICMP header, size, target and start time before starting
// the call, and receive() waits for completion or interruption. outcome() then combines the parsed
// reply with those saved values into an echo reply or a destination unreachable. The pending flag
// ties the steps together: set by send(), cleared when receive() sees the request finished, and
// checked by the destructor.
constexpr std::size_t maxDataSize = 1024;
constexpr std::int64_t millisecondsPerSecond = 1000;

// Whether the system turned the request down for lack of rights. Wine,
// where it may open neither kind of ICMP socket, ends the request at once
// without writing any outcome into the reply buffer.
bool isRefusal(DWORD replies, DWORD status)
{
    return replies == 0 && (status == IP_SUCCESS || status == ERROR_ACCESS_DENIED);
}

// The destination unreachable code that stands for a status, or -1.
int unreachableCode(DWORD status)
{
    switch (status) {
    case IP_DEST_NET_UNREACHABLE:
        return 0;
    case IP_DEST_HOST_UNREACHABLE:
        return 1;
    case IP_DEST_PROT_UNREACHABLE:
        return 2;
    case IP_DEST_PORT_UNREACHABLE:
        return 3;
    default:
        return -1;
    }
}

class HelperSocket final : public Socket
{
public:
    HelperSocket(HANDLE icmp, std::unique_ptr<EchoRequest> request, HANDLE wake,
                 std::atomic<bool> &refused)
        : icmp(icmp), request(std::move(request)), wake(wake), refused(refused)
    {
    }

    ~HelperSocket() override
    {
        if (pending)
            releaseWhenFinished(std::move(request));
        ::IcmpCloseHandle(icmp);
        ::CloseHandle(wake);
    }

    bool setReceiveTimeout(int milliseconds) override
    {
        // Takes effect with the next send(), which passes it to the system as the lifetime of the
        // request. How long receive() blocks is set by its own argument.
        timeoutMs = DWORD(milliseconds);
        return true;
    }

    // The helper hands back only the outcome of its own request.
    bool restrictTo(std::uint32_t, std::uint16_t) override { return true; }

    bool send(const void *data, std::size_t size, std::uint32_t destination) override
    {
        // The test for a short message has to come before the subtraction, which would wrap for
        // sizes below the header. The upper limit also keeps the data length within the WORD
        // passed below.
        if (pending || size < icmpHeaderSize || size - icmpHeaderSize > maxDataSize) {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        unsigned char *bytes = static_cast<unsigned char *>(const_cast<void *>(data));
        std::memcpy(sentHeader, bytes, icmpHeaderSize);
        sentSize = size;
        target = destination;
        ::ResetEvent(request->done);
        std::memset(request->reply, 0, replySpace);
        // Taken right before the call, because outcome() adds the reported round trip to it to get
        // the arrival time.
        sentAt = performanceCounter();
        // The system writes its own identifier and sequence number; the
        // outcome is given back with ours.
        const DWORD replies = ::IcmpSendEcho2(icmp, request->done,
                                              reinterpret_cast<FARPROC>(
                                                      reinterpret_cast<void (*)()>(&requestEnded)),
                                              nullptr,
                                              destination,
                                              bytes + icmpHeaderSize,
                                              WORD(size - icmpHeaderSize), nullptr,
                                              request->reply, replySpace, timeoutMs);
        if (replies == 0 && ::GetLastError() != ERROR_IO_PENDING) {
            error = int(::GetLastError());
            return false;
        }
        // A nonzero count means the call has finished already. Setting the event lets receive()
        // collect the outcome in the same way as that of a request still under way.
        if (replies != 0)
            ::SetEvent(request->done);
        pending = true;
        return true;
    }

    Received receive(void *buffer, std::size_t size, int milliseconds) override
    {
        if (interrupted)
            return fail(WSAESHUTDOWN);
        if (!pending)
            return idle(milliseconds);
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(milliseconds);
        // When both events are set, the lower index wins, so a finished request is still delivered
        // to a receive() already waiting when interrupt() comes.
        const HANDLE handles[] = { request->done, wake };
        for (;;) {
            const ULONGLONG now = ::GetTickCount64();
            const DWORD wait = now < deadline ? DWORD(deadline - now) : 0;
            switch (::WaitForMultipleObjectsEx(2, handles, FALSE, wait, TRUE)) {
            case WAIT_OBJECT_0:
                // The outcome is handed out once; from here on send() is allowed again and a
                // further receive() goes to idle().
                pending = false;
                return outcome(static_cast<unsigned char *>(buffer), size);
            case WAIT_OBJECT_0 + 1:
                return fail(WSAESHUTDOWN);
            case WAIT_IO_COMPLETION: // an APC ran: wait on
                continue;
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
        // The flag makes later calls of receive() fail at the start, and the event ends a wait in
        // progress. The event is manual-reset and is not reset here, so it stays signalled.
        interrupted = true;
        ::SetEvent(wake);
    }

private:
    Received fail(int number)
    {
        error = number;
        return {};
    }

    // Nothing more comes once the request has ended.
    Received idle(int milliseconds)
    {
        if (::WaitForSingleObjectEx(wake, DWORD(milliseconds), TRUE) == WAIT_OBJECT_0)
            return fail(WSAESHUTDOWN);
        return Received::timedOut();
    }

    Received outcome(unsigned char *buffer, std::size_t size)
    {
        const DWORD replies = ::IcmpParseReplies(request->reply, replySpace);
        const auto &reply = *reinterpret_cast<const ICMP_ECHO_REPLY *>(request->reply);
        const DWORD status = replies > 0 ? reply.Status : ::GetLastError();
        if (status == IP_REQ_TIMED_OUT)
            return Received::timedOut();
        if (isRefusal(replies, status)) {
            refused = true;
            return fail(ERROR_ACCESS_DENIED);
        }

        Received received;
        received.status = Received::Status::Datagram;
        // An unreachable may come from a router on the way, so the replying address is preferred.
        // Without a reply, the target stands in as the source.
        received.source = replies > 0 ? reply.Address : target;
        const int code = unreachableCode(status);
        if (status == IP_SUCCESS && replies > 0 && holdsData(reply)) {
            received.length = writeEchoReplyDatagram(buffer, size, sentHeader, reply.Address, 0,
                                                     reply.Data, reply.DataSize, reply.Options.Ttl);
            // Multiplying before dividing keeps the fraction of the frequency: 3 ms at 3,579,545
            // counts per second gives 10,738 ticks, while dividing first would give 10,737.
            received.arrival = sentAt + std::int64_t(reply.RoundTripTime) * performanceFrequency()
                    / millisecondsPerSecond;
        } else if (code >= 0) {
            received.length = writeUnreachableDatagram(buffer, size, static_cast<unsigned char>(code),
                                                       sentHeader, sentSize, received.source, 0,
                                                       target);
        } else {
            return fail(int(status));
        }
        if (received.length == 0)
            return fail(WSAEMSGSIZE);
        return received;
    }

    // Whether the echoed data lies inside the reply buffer, as it should.
    bool holdsData(const ICMP_ECHO_REPLY &reply) const
    {
        if (reply.DataSize == 0)
            return true;
        // The data has to end within the buffer: starting 10 bytes before its end, a DataSize of
        // 10 passes and 11 does not.
        const auto *data = static_cast<const unsigned char *>(reply.Data);
        const unsigned char *begin = request->reply;
        return data >= begin && data + reply.DataSize <= begin + replySpace;
    }

    const HANDLE icmp;
    std::unique_ptr<EchoRequest> request;
    const HANDLE wake;
    // Belongs to the caller and has to outlive the socket, since outcome() may raise it at any
    // receive().
    std::atomic<bool> &refused;
    std::atomic<bool> interrupted { false };
    bool pending = false;
    DWORD timeoutMs = 0;
    unsigned char sentHeader[icmpHeaderSize] = {};
    std::size_t sentSize = 0;
    std::uint32_t target = 0;
    std::int64_t sentAt = 0;
    int error = 0;
};

} // namespace

std::unique_ptr<Socket> openHelperSocket(int *error, std::atomic<bool> &refused)
{
    const HANDLE icmp = ::IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) {
        *error = int(::GetLastError());
        return nullptr;
    }
    auto request = std::make_unique<EchoRequest>();
    const HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // No HelperSocket owns the plain handles yet, so they are closed by hand here, while the
    // request is freed by its unique_ptr.
    if (!request->done || !wake) {
        *error = int(::GetLastError());
        if (wake)
            ::CloseHandle(wake);
        ::IcmpCloseHandle(icmp);
        return nullptr;
    }
    return std::make_unique<HelperSocket>(icmp, std::move(request), wake, refused);
}

} // namespace icmp
