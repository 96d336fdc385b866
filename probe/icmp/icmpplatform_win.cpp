// SPDX-License-Identifier: MIT
// Raw ICMP sockets through Winsock 2.2 and the performance counter on
// Windows; the system's ICMP helper where raw sockets are refused.
#include "probe/icmp/icmpplatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "probe/icmp/accesshint.h"
#include "probe/icmp/icmphelper6_win.h"
#include "probe/icmp/icmphelper_win.h"
#include "probe/icmp/performancecounter_win.h"

namespace icmp {
namespace {

// Longest wait for input before reading again. Wine stops signalling input
// on a socket that has an ICMP error pending until it is read.
constexpr DWORD readAgainMs = 20;

const char accessHintText[] =
    "Raw ICMP sockets need an administrator and the system's ICMP helper was refused too "
    "(under Wine, allow unprivileged ICMP: sudo sysctl -w "
    "net.ipv4.ping_group_range=\"0 2147483647\")";

sockaddr_in socketAddress(std::uint32_t address)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = address;
    return result;
}

// An ICMP error about what this connected socket sent, reported on the
// socket (Wine hands on the kernel's); the message itself, where it
// concerns the probe, comes as a datagram of its own.
bool isIcmpError(int error)
{
    switch (error) {
    case WSAECONNRESET:
    case WSAECONNREFUSED:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAENETRESET:
        return true;
    default:
        return false;
    }
}

class RawSocket final : public Socket
{
public:
    // readable is signalled by the socket's input (and makes it
    // non-blocking), wake by interrupt().
    RawSocket(SOCKET handle, WSAEVENT readable, WSAEVENT wake)
        : handle(handle), readable(readable), wake(wake)
    {
    }

    ~RawSocket() override
    {
        ::closesocket(handle);
        ::WSACloseEvent(readable);
        ::WSACloseEvent(wake);
    }

    bool setReceiveTimeout(int milliseconds) override
    {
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
        if (!check(::connect(handle, reinterpret_cast<const sockaddr *>(&address),
                             sizeof address)))
            return false;
        return discardQueued();
    }

    bool send(const void *data, std::size_t size, std::uint32_t destination) override
    {
        const sockaddr_in address = socketAddress(destination);
        return check(::sendto(handle, static_cast<const char *>(data), static_cast<int>(size), 0,
                              reinterpret_cast<const sockaddr *>(&address), sizeof address));
    }

    Received receive(void *buffer, std::size_t size, int milliseconds) override
    {
        const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG(milliseconds);
        for (;;) {
            if (interrupted)
                return fail(WSAESHUTDOWN);
            // Cleared before reading, so input that comes after the read
            // signals it again.
            ::WSAResetEvent(readable);
            sockaddr_in from {};
            int fromLength = sizeof from;
            const int result = ::recvfrom(handle, static_cast<char *>(buffer),
                                          static_cast<int>(size), 0,
                                          reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (result != SOCKET_ERROR)
                return datagram(std::size_t(result), from);
            const int number = ::WSAGetLastError();
            // A datagram larger than the buffer is someone else's; skip it,
            // and errors that stand for ICMP messages.
            if (number == WSAEMSGSIZE || isIcmpError(number))
                continue;
            if (number != WSAEWOULDBLOCK)
                return fail(number);
            const ULONGLONG now = ::GetTickCount64();
            if (now >= deadline)
                return Received::timedOut();
            switch (awaitInput(DWORD(std::min<ULONGLONG>(deadline - now, readAgainMs)))) {
            case Input::Ready:
            case Input::Expired:
                break;
            case Input::Woken:
                return fail(WSAESHUTDOWN);
            case Input::Broken:
                return {};
            }
        }
    }

    int lastError() const override { return error; }

    void interrupt() override
    {
        interrupted = true;
        ::WSASetEvent(wake);
    }

private:
    enum class Input { Ready, Expired, Woken, Broken };

    Input awaitInput(DWORD milliseconds)
    {
        const WSAEVENT events[] = { readable, wake };
        const DWORD result = ::WSAWaitForMultipleEvents(2, events, FALSE, milliseconds, FALSE);
        switch (result) {
        case WSA_WAIT_EVENT_0:
            return Input::Ready;
        case WSA_WAIT_EVENT_0 + 1:
            return Input::Woken;
        case WSA_WAIT_TIMEOUT:
            return Input::Expired;
        default:
            error = ::WSAGetLastError();
            return Input::Broken;
        }
    }

    static Received datagram(std::size_t length, const sockaddr_in &from)
    {
        Received received;
        received.status = Received::Status::Datagram;
        received.length = length;
        received.source = from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
        return received;
    }

    // What arrived before the socket was restricted may come from anyone.
    bool discardQueued()
    {
        char discard[64];
        for (;;) {
            if (::recv(handle, discard, sizeof discard, 0) != SOCKET_ERROR)
                continue;
            const int number = ::WSAGetLastError();
            if (number == WSAEWOULDBLOCK)
                return true;
            if (number != WSAEMSGSIZE && !isIcmpError(number))
                return check(SOCKET_ERROR);
        }
    }

    Received fail(int number)
    {
        error = number;
        return {};
    }

    bool check(int result)
    {
        if (result == SOCKET_ERROR) {
            error = ::WSAGetLastError();
            return false;
        }
        return true;
    }

    const SOCKET handle;
    const WSAEVENT readable;
    const WSAEVENT wake;
    std::atomic<bool> interrupted { false };
    int error = 0;
};

class WindowsPlatform final : public Platform
{
public:
    int startup() override
    {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }

    void cleanup() override { ::WSACleanup(); }

    std::unique_ptr<Socket> openSocket(int *error) override
    {
        std::unique_ptr<Socket> raw = openRawSocket(error);
        if (raw || *error != WSAEACCES)
            return raw;
        // Not an administrator: the helper needs no rights, unless the
        // system has turned it down as well.
        if (!helperRefused) {
            int helperError = 0;
            if (std::unique_ptr<Socket> helper = openHelperSocket(&helperError, helperRefused))
                return helper;
        }
        if (helperRefused)
            hint.noteRefused();
        return nullptr;
    }

    // IPv6 goes through the helper alone, which needs no rights.
    std::unique_ptr<Socket6> openSocket6(int *error) override
    {
        return openHelperSocket6(error, helperRefused);
    }

    int readIpv6(const char *text, Ipv6Address *address) override
    {
        const char *zone = std::strchr(text, '%');
        const std::size_t length = zone ? std::size_t(zone - text) : std::strlen(text);
        char plain[INET6_ADDRSTRLEN] = {};
        if (length >= sizeof plain)
            return WSAEINVAL;
        std::memcpy(plain, text, length);
        in6_addr bytes {};
        if (::inet_pton(AF_INET6, plain, &bytes) != 1 || IN6_IS_ADDR_V4MAPPED(&bytes))
            return WSAEINVAL;
        std::memcpy(address->bytes, &bytes, sizeof address->bytes);
        address->scope = 0;
        if (!zone)
            return 0;
        char *end = nullptr;
        const unsigned long number = std::strtoul(zone + 1, &end, 10);
        const bool numeric = zone[1] >= '0' && zone[1] <= '9' && *end == '\0';
        address->scope = numeric ? ULONG(number) : (zone[1] == '\0' ? 0 : ::if_nametoindex(zone + 1));
        return address->scope == 0 ? WSAEADDRNOTAVAIL : 0;
    }

    const char *takeAccessHint() override { return hint.take(); }

    int invalidArgumentError() const override { return WSAEINVAL; }

    std::int64_t counter() override { return performanceCounter(); }

    std::int64_t frequency() override { return performanceFrequency(); }

private:
    static std::unique_ptr<Socket> openRawSocket(int *error)
    {
        // Not inherited by child processes, like CLOEXEC elsewhere.
        const SOCKET handle = ::WSASocketW(AF_INET, SOCK_RAW, IPPROTO_ICMP, nullptr, 0,
                                           WSA_FLAG_NO_HANDLE_INHERIT);
        if (handle == INVALID_SOCKET) {
            *error = ::WSAGetLastError();
            return nullptr;
        }
        const WSAEVENT readable = ::WSACreateEvent();
        const WSAEVENT wake = ::WSACreateEvent();
        if (readable == WSA_INVALID_EVENT || wake == WSA_INVALID_EVENT
            || ::WSAEventSelect(handle, readable, FD_READ) == SOCKET_ERROR) {
            *error = ::WSAGetLastError();
            if (readable != WSA_INVALID_EVENT)
                ::WSACloseEvent(readable);
            if (wake != WSA_INVALID_EVENT)
                ::WSACloseEvent(wake);
            ::closesocket(handle);
            return nullptr;
        }
        return std::make_unique<RawSocket>(handle, readable, wake);
    }

    std::atomic<bool> helperRefused { false };
    AccessHint hint { accessHintText };
};

} // namespace

Platform &Platform::system()
{
    static WindowsPlatform platform;
    return platform;
}

} // namespace icmp
