// SPDX-License-Identifier: MIT
// Raw ICMP sockets through Winsock 2.2 and the performance counter on Windows.
#include "probe/icmpplatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

namespace icmp {
namespace {

// Takes the address already in network byte order and stores it unswapped. The port stays zero
// from the braces, since ICMP has no ports.
sockaddr_in socketAddress(std::uint32_t address)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    return result;
}

// Owns one Winsock handle and closes it on destruction, so the handle must not be closed
// elsewhere. A failed operation stores its Winsock code in error, where lastError finds it; a
// later success does not clear it, so it means something only after a failure.
class RawSocket final : public Socket
{
public:
    explicit RawSocket(SOCKET handle) : handle(handle) {}
    ~RawSocket() override { ::closesocket(handle); }

    bool setReceiveTimeout(int milliseconds) override
    {
        // Winsock reads this option as a DWORD of milliseconds, not as a timeval as POSIX systems
        // do.
        const DWORD timeout = static_cast<DWORD>(milliseconds);
        return check(::setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO,
                                  reinterpret_cast<const char *>(&timeout), sizeof timeout));
    }

    // A raw socket with a foreign address receives only the datagrams whose
    // source is that address; without it every probe of a whole /24 would
    // see every other probe's reply. Winsock has no identifier filter.
    bool restrictTo(std::uint32_t destination, std::uint16_t) override
    {
        const sockaddr_in address = socketAddress(destination);
        return check(::connect(handle, reinterpret_cast<const sockaddr *>(&address),
                               sizeof address));
    }

    bool send(const void *data, std::size_t size, std::uint32_t destination) override
    {
        const sockaddr_in address = socketAddress(destination);
        return check(::sendto(handle, static_cast<const char *>(data), static_cast<int>(size), 0,
                              reinterpret_cast<const sockaddr *>(&address), sizeof address));
    }

    Received receive(void *buffer, std::size_t size, int milliseconds) override
    {
        // One deadline covers the whole call, so a stream of skipped datagrams cannot extend it.
        // With 50 ms to wait and an oversized datagram after 30, the next wait gets about 20.
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(milliseconds);
        for (bool first = true;; first = false) {
            const ULONGLONG now = ::GetTickCount64();
            // The first pass skips this test, so a wait of 0 ms still polls the socket once.
            if (!first && now >= deadline)
                return timedOut();
            // The subtraction is unsigned and would wrap to a huge value if the deadline had
            // passed, hence the 0.
            const Wait wait = waitReadable(int(deadline > now ? deadline - now : 0));
            if (wait != Wait::Readable)
                return wait == Wait::TimedOut ? timedOut() : Received {};
            sockaddr_in from {};
            int fromLength = sizeof from;
            const int result = ::recvfrom(handle, static_cast<char *>(buffer),
                                          static_cast<int>(size), 0,
                                          reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (result == SOCKET_ERROR) {
                // A datagram larger than the buffer is someone else's; skip it.
                if (::WSAGetLastError() == WSAEMSGSIZE)
                    continue;
                error = ::WSAGetLastError();
                return {};
            }
            Received received;
            received.status = Received::Status::Datagram;
            received.length = std::size_t(result);
            received.source = from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
            return received;
        }
    }

    int lastError() const override { return error; }

private:
    enum class Wait { Readable, TimedOut, Failed };

    static Received timedOut()
    {
        Received result;
        result.status = Received::Status::TimedOut;
        return result;
    }

    Wait waitReadable(int milliseconds)
    {
        // select overwrites the set, so it is built anew for each wait.
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(handle, &readable);
        timeval timeout {};
        timeout.tv_sec = milliseconds / 1000;
        // 1500 ms becomes 1 second and 500000 microseconds.
        timeout.tv_usec = (milliseconds % 1000) * 1000;
        // Winsock ignores the first argument, which elsewhere is the highest descriptor plus one.
        const int result = ::select(0, &readable, nullptr, nullptr, &timeout);
        if (result == SOCKET_ERROR) {
            error = ::WSAGetLastError();
            return Wait::Failed;
        }
        return result == 0 ? Wait::TimedOut : Wait::Readable;
    }

    bool check(int result)
    {
        if (result == SOCKET_ERROR) {
            // Read at once, before another Winsock call can replace the thread's last error.
            error = ::WSAGetLastError();
            return false;
        }
        return true;
    }

    const SOCKET handle;
    int error = 0;
};

class WindowsPlatform final : public Platform
{
public:
    int startup() override
    {
        WSADATA data;
        // WSAStartup returns its error code directly, 0 on success, as WSAGetLastError is not
        // usable before it succeeds. Each success needs one cleanup call.
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }

    void cleanup() override { ::WSACleanup(); }

    // Needs a successful startup first. The caller owns the returned socket; on failure the result
    // is null, and only then is *error written.
    std::unique_ptr<Socket> openSocket(int *error) override
    {
        // Not inherited by child processes, like CLOEXEC elsewhere.
        const SOCKET handle = ::WSASocketW(AF_INET, SOCK_RAW, IPPROTO_ICMP, nullptr, 0,
                                           WSA_FLAG_NO_HANDLE_INHERIT);
        if (handle == INVALID_SOCKET) {
            *error = ::WSAGetLastError();
            return nullptr;
        }
        return std::make_unique<RawSocket>(handle);
    }

    int invalidArgumentError() const override { return WSAEINVAL; }

    std::int64_t counter() override
    {
        LARGE_INTEGER count;
        ::QueryPerformanceCounter(&count);
        return count.QuadPart;
    }

    std::int64_t frequency() override
    {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }
};

} // namespace

Platform &Platform::system()
{
    // Built on the first call, once even with several threads, and shared by every caller.
    static WindowsPlatform platform;
    return platform;
}

} // namespace icmp
