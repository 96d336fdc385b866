// SPDX-License-Identifier: MIT
// A trace's socket on Linux: the ICMP datagram socket where
// net.ipv4.ping_group_range allows it, else a raw socket.
#include "probe/icmp/traceplatform.h"

#include <atomic>
#include <cerrno>
#include <random>

#include <netinet/in.h>
#include <sys/socket.h>

#include "probe/icmp/monotonicclock_linux.h"
#include "probe/icmp/tracesocket_linux.h"

namespace icmp {
namespace {

class LinuxTracePlatform final : public TracePlatform
{
public:
    std::unique_ptr<TraceSocket> open(int *error) override
    {
        if (!datagramRefused) {
            const int datagram = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (datagram >= 0)
                return std::make_unique<TraceSocketLinux>(datagram, false, 0);
            if (errno != EPERM && errno != EACCES) {
                *error = errno;
                return nullptr;
            }
            datagramRefused = true;
        }
        const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (raw < 0) {
            *error = errno;
            return nullptr;
        }
        // Random, so that two traces at once (or a trace and a pinger) tell
        // their answers apart.
        std::random_device random;
        return std::make_unique<TraceSocketLinux>(raw, true, std::uint16_t(random()));
    }

    std::int64_t now() override { return monotonicNs(); }

private:
    std::atomic<bool> datagramRefused { false };
};

} // namespace

TracePlatform &TracePlatform::system()
{
    static LinuxTracePlatform platform;
    return platform;
}

} // namespace icmp
