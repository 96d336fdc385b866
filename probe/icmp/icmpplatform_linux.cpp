// SPDX-License-Identifier: MIT
// ICMP sockets and the monotonic clock on Linux: the ICMP datagram socket
// where net.ipv4.ping_group_range allows it, as most systems do for every
// group, else a raw socket. The kernel matches the datagram socket's replies
// by identifier and checks their checksum itself, which a raw socket can
// only have done by a filter compiled for it.
#include "probe/icmp/icmpplatform.h"

#include <atomic>
#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>

#include "probe/icmp/accesshint.h"
#include "probe/icmp/arrivalnotes_linux.h"
#include "probe/icmp/crowdedidentifiers_linux.h"
#include "probe/icmp/datagramsocket_linux.h"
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

    const char *takeAccessHint() override { return hint.take(); }

    int invalidArgumentError() const override { return EINVAL; }

    std::int64_t counter() override { return monotonicNs(); }

    std::int64_t frequency() override { return nanosecondsPerSecond; }

private:
    ArrivalNotes arrivalNotes;
    std::atomic<bool> datagramRefused { false };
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
