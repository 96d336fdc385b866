// SPDX-License-Identifier: MIT
// A trace's requests on Windows go through the system's ICMP helper, each
// with its own TTL: a router's "TTL expired in transit" comes back as the
// request's outcome with the router's address. The helper matches each
// outcome to its own request, so no other program's answers come out.
#include "probe/icmp/traceplatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>

#include <cstring>
#include <vector>

#include "probe/icmp/performancecounter_win.h"

namespace icmp {
namespace {

// Runs each echo request as an asynchronous call of the ICMP helper, with its own heap-allocated
// reply buffer and event. send() starts the call and puts the request on the pending list;
// receive() waits on the events of that list, takes off a finished request, and turns its buffer
// into an answer or drops it when nothing usable came. The list owns its requests, and the
// destructor waits on those left before it closes the helper's handle.
constexpr DWORD replySpace = 512;
constexpr WORD dataSize = 32;
// A round's time: what has not come by then counts as lost anyway, and the
// requests of one round are done before the next one's are sent.
constexpr DWORD requestTimeoutMs = 1000;
constexpr std::int64_t nanosecondsPerSecond = 1000000000;
constexpr std::int64_t nanosecondsPerMillisecond = 1000000;

std::int64_t nowNs()
{
    const std::int64_t count = performanceCounter();
    const std::int64_t frequency = performanceFrequency();
    // Whole seconds and the remainder are scaled apart, because the full count times a billion
    // would overflow 64 bits after about 15 minutes at 10 MHz. A count of 25000000 at that
    // frequency gives 2 s plus 500000000 ns.
    return count / frequency * nanosecondsPerSecond
        + count % frequency * nanosecondsPerSecond / frequency;
}

// Must keep one address from send() to release(), since the helper writes into reply while the
// request runs; the list therefore holds pointers.
struct Request
{
    std::uint16_t sequence = 0;
    std::int64_t departure = 0;
    HANDLE done = nullptr;
    // Aligned because outcome() reads it in place as an ICMP_ECHO_REPLY, which holds pointers.
    alignas(8) unsigned char reply[replySpace] = {};
};

class HelperTraceSocket final : public TraceSocket
{
public:
    explicit HelperTraceSocket(HANDLE icmp) : icmp(icmp) {}

    ~HelperTraceSocket() override
    {
        // The system writes into a request's buffer until it ends.
        for (Request *request : pending) {
            ::WaitForSingleObject(request->done, requestTimeoutMs);
            release(request);
        }
        ::IcmpCloseHandle(icmp);
    }

    bool send(std::uint32_t destination, int ttl, std::uint16_t sequence,
              std::int64_t *departure) override
    {
        // The helper waits on no more than this many at once.
        if (pending.size() >= MAXIMUM_WAIT_OBJECTS) {
            error = ERROR_INVALID_PARAMETER;
            return false;
        }
        auto *request = new Request;
        request->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        request->sequence = sequence;
        IP_OPTION_INFORMATION options {};
        options.Ttl = UCHAR(ttl);
        unsigned char data[dataSize] = {};
        request->departure = nowNs();
        *departure = request->departure;
        const DWORD replies = ::IcmpSendEcho2(icmp, request->done, nullptr, nullptr, destination, data,
                                              dataSize, &options, request->reply, replySpace,
                                              requestTimeoutMs);
        // Zero with ERROR_IO_PENDING is the normal start of an asynchronous request; after any
        // other error nothing is running, so the request can be freed at once.
        if (replies == 0 && ::GetLastError() != ERROR_IO_PENDING) {
            error = int(::GetLastError());
            release(request);
            return false;
        }
        // The outcome is there already; setting the event lets receive() find it the same way as a
        // later one.
        if (replies != 0)
            ::SetEvent(request->done);
        pending.push_back(request);
        return true;
    }

    Wait receive(TraceAnswer *answer, int milliseconds) override
    {
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(milliseconds);
        while (!pending.empty()) {
            const ULONGLONG now = ::GetTickCount64();
            // Built anew on each pass in the order of pending, so that the index the wait returns
            // also picks the request.
            std::vector<HANDLE> handles;
            for (Request *request : pending)
                handles.push_back(request->done);
            const DWORD wait = ::WaitForMultipleObjects(DWORD(handles.size()), handles.data(), FALSE,
                                                        now < deadline ? DWORD(deadline - now) : 0);
            if (wait == WAIT_TIMEOUT)
                return Wait::TimedOut;
            if (wait >= WAIT_OBJECT_0 + handles.size()) {
                error = int(::GetLastError());
                return Wait::Failed;
            }
            Request *request = pending[wait - WAIT_OBJECT_0];
            pending.erase(pending.begin() + (wait - WAIT_OBJECT_0));
            const bool answered = outcome(*request, answer);
            release(request);
            // A request that ended without a usable answer has left the list; the loop goes on
            // with the others under the same deadline.
            if (answered)
                return Wait::Answer;
        }
        ::Sleep(DWORD(milliseconds));
        return Wait::TimedOut;
    }

    int lastError() const override { return error; }

private:
    static bool outcome(const Request &request, TraceAnswer *answer)
    {
        // Returns 0 when the buffer holds no reply, as after the request's time-out.
        if (::IcmpParseReplies(const_cast<unsigned char *>(request.reply), replySpace) == 0)
            return false;
        const auto &reply = *reinterpret_cast<const ICMP_ECHO_REPLY *>(request.reply);
        switch (reply.Status) {
        case IP_SUCCESS:
            answer->kind = TraceAnswer::Kind::EchoReply;
            break;
        case IP_TTL_EXPIRED_TRANSIT:
            answer->kind = TraceAnswer::Kind::TimeExceeded;
            break;
        case IP_DEST_NET_UNREACHABLE:
        case IP_DEST_HOST_UNREACHABLE:
        case IP_DEST_PROT_UNREACHABLE:
        case IP_DEST_PORT_UNREACHABLE:
            answer->kind = TraceAnswer::Kind::Unreachable;
            break;
        default:
            return false;
        }
        answer->sequence = request.sequence;
        answer->from = reply.Address;
        // The helper reports whole milliseconds: a departure at 5000000 ns and a trip of 12 ms
        // give 17000000, and a trip below 1 ms can give the departure itself.
        answer->arrival = request.departure + std::int64_t(reply.RoundTripTime) * nanosecondsPerMillisecond;
        return true;
    }

    static void release(Request *request)
    {
        if (request->done)
            ::CloseHandle(request->done);
        delete request;
    }

    const HANDLE icmp;
    std::vector<Request *> pending;
    int error = 0;
};

class WindowsTracePlatform final : public TracePlatform
{
public:
    std::unique_ptr<TraceSocket> open(int *error) override
    {
        const HANDLE icmp = ::IcmpCreateFile();
        if (icmp == INVALID_HANDLE_VALUE) {
            *error = int(::GetLastError());
            return nullptr;
        }
        return std::make_unique<HelperTraceSocket>(icmp);
    }

    std::int64_t now() override { return nowNs(); }
};

} // namespace

TracePlatform &TracePlatform::system()
{
    static WindowsTracePlatform platform;
    return platform;
}

} // namespace icmp
