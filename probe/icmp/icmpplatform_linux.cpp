// SPDX-License-Identifier: MIT
// ICMP sockets and the monotonic clock on Linux: the ICMP datagram socket
// where net.ipv4.ping_group_range allows it, as most systems do for every
// group, else a raw socket. The kernel matches the datagram socket's replies
// by identifier and checks their checksum itself, which a raw socket can
// only have done by a filter compiled for it.
#include "probe/icmp/icmpplatform.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "probe/icmp/accesshint.h"
#include "probe/icmp/arrivalnotes_linux.h"
#include "probe/icmp/crowdedidentifiers_linux.h"
#include "probe/icmp/datagramsocket_linux.h"
#include "probe/icmp/icmp6socket_linux.h"
#include "probe/icmp/monotonicclock_linux.h"
#include "probe/icmp/rawsocket_linux.h"

namespace icmp {
namespace {

const char accessHintText[] =
    "Raw ICMP sockets need CAP_NET_RAW (sudo setcap cap_net_raw+ep <program>) or unprivileged "
    "ICMP must be allowed (sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\")";

bool isPermissionError(int error)
{
    return error == EPERM || error == EACCES;
}

constexpr char zoneMark = '%';
constexpr std::size_t longestIpv6Text = INET6_ADDRSTRLEN;

// A zone's interface index: its number, or the interface of that name.
std::uint32_t zoneIndex(const char *zone)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long number = std::strtoul(zone, &end, 10);
    if (*zone >= '0' && *zone <= '9' && *end == '\0' && errno == 0 && number <= UINT32_MAX)
        return std::uint32_t(number);
    return ::if_nametoindex(zone);
}

class LinuxPlatform final : public Platform
{
public:
    int startup() override
    {
        arrivalNotes.hold();
        return 0;
    }
    void cleanup() override { arrivalNotes.release(); }

    std::unique_ptr<Socket> openSocket(int *error) override
    {
        // Once refused, the datagram socket is not asked for again.
        if (!datagramRefused) {
            const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (datagram >= 0)
                return std::make_unique<DatagramSocket>(datagram);
            if (!isPermissionError(errno)) {
                *error = errno;
                return nullptr;
            }
            datagramRefused = true;
        }
        const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw >= 0)
            return std::make_unique<RawSocket>(raw, crowded);
        // Refused both ways: report the raw socket's refusal.
        *error = errno;
        if (isPermissionError(*error))
            hint.noteRefused();
        return nullptr;
    }

    // As openSocket(), for ICMPv6; the same sysctl admits its datagram socket.
    std::unique_ptr<Socket6> openSocket6(int *error) override
    {
        if (!datagram6Refused) {
            const int datagram = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMPV6);
            if (datagram >= 0)
                return std::make_unique<Icmp6Socket>(datagram, Icmp6Socket::Kind::Datagram);
            if (!isPermissionError(errno)) {
                *error = errno;
                return nullptr;
            }
            datagram6Refused = true;
        }
        const int raw = ::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
        if (raw >= 0)
            return std::make_unique<Icmp6Socket>(raw, Icmp6Socket::Kind::Raw);
        *error = errno;
        if (isPermissionError(*error))
            hint.noteRefused();
        return nullptr;
    }

    int readIpv6(const char *text, Ipv6Address *address) override
    {
        const char *zone = std::strchr(text, zoneMark);
        const std::size_t length = zone ? std::size_t(zone - text) : std::strlen(text);
        if (length >= longestIpv6Text)
            return EINVAL;
        char plain[longestIpv6Text] = {};
        std::memcpy(plain, text, length);
        in6_addr bytes {};
        // IPv4-mapped addresses would leave as IPv4, not as ICMPv6.
        if (::inet_pton(AF_INET6, plain, &bytes) != 1 || IN6_IS_ADDR_V4MAPPED(&bytes))
            return EINVAL;
        std::memcpy(address->bytes, &bytes, sizeof address->bytes);
        address->scope = 0;
        if (!zone)
            return 0;
        address->scope = zone[1] == '\0' ? 0 : zoneIndex(zone + 1);
        return address->scope == 0 ? ENODEV : 0;
    }

    const char *takeAccessHint() override { return hint.take(); }

    int invalidArgumentError() const override { return EINVAL; }

    std::int64_t counter() override { return monotonicNs(); }

    std::int64_t frequency() override { return nanosecondsPerSecond; }

private:
    ArrivalNotes arrivalNotes;
    std::atomic<bool> datagramRefused { false };
    std::atomic<bool> datagram6Refused { false };
    AccessHint hint { accessHintText };
    CrowdedIdentifiers crowded;
};

} // namespace

Platform &Platform::system()
{
    static LinuxPlatform platform;
    return platform;
}

} // namespace icmp
