// SPDX-License-Identifier: MIT
// The least that probing in Zentiro's shape costs on this machine, without
// any of Zentiro's probing code: a thread per target that once a second
// opens an ICMP datagram socket, asks for the kernel's time stamps and ICMP
// errors, sends, reads the send stamp, waits for the reply, reads it and
// closes, then hands the result to one main thread, which it wakes. What
// is left between this and fping is the shape's; what is left between
// Zentiro and this is Zentiro's own.
//
//   zentiro_probe_floor TARGETS SECONDS   (inside tests/support/netns-run.sh)
//
// Prints the figures and samples that tools/benchmark.py reads from
// zentiro_bench_probing, for the same targets.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/eintr.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int subnetCount = 4;
constexpr int hostsPerSubnet = 255;
constexpr int firstSubnet = 2;
constexpr int receiveTimeoutMs = 2000;
constexpr int requestSize = 32;
constexpr int maxDatagrams = 5;
constexpr std::size_t stackSize = 64 * 1024;
constexpr std::int64_t nanosecondsPerSecond = 1000000000;
constexpr std::int64_t nanosecondsPerMillisecond = 1000000;
constexpr unsigned timestampFlags = SOF_TIMESTAMPING_TX_SOFTWARE | SOF_TIMESTAMPING_RX_SOFTWARE
    | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY;

std::int64_t nanoseconds(const timespec &time)
{
    return std::int64_t(time.tv_sec) * nanosecondsPerSecond + time.tv_nsec;
}

std::int64_t monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return nanoseconds(now);
}

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The software stamp a message carries (wall clock, ns); 0 when none.
std::int64_t stampOf(msghdr &message)
{
    for (cmsghdr *entry = CMSG_FIRSTHDR(&message); entry; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMPING) {
            scm_timestamping stamps;
            std::memcpy(&stamps, CMSG_DATA(entry), sizeof stamps);
            return nanoseconds(stamps.ts[0]);
        }
    }
    return 0;
}

// One message without waiting; its stamp in *stamp, -1 when there was none.
ssize_t receive(int fd, int flags, unsigned char *buffer, std::size_t size, std::int64_t *stamp)
{
    iovec part { buffer, size };
    alignas(cmsghdr) unsigned char control[256];
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t length = retryOnEintr([&] { return recvmsg(fd, &message, flags | MSG_DONTWAIT); });
    if (length >= 0)
        *stamp = stampOf(message);
    return length;
}

struct Results
{
    std::mutex mutex;
    std::vector<std::pair<int, int>> pending; // host key, latency
    std::atomic<bool> woken { false };
    int wake = -1;

    void post(int host, int latency)
    {
        {
            std::lock_guard<std::mutex> locker(mutex);
            pending.emplace_back(host, latency);
        }
        // As an event loop does: one wake-up until the main thread has looked.
        if (!woken.exchange(true)) {
            const std::uint64_t one = 1;
            if (write(wake, &one, sizeof one) < 0)
                std::perror("write");
        }
    }
};

struct Prober
{
    int host = 0;
    std::uint32_t address = 0;
    int stopFd = -1;
    Results *results = nullptr;
    pthread_t thread {};
};

std::atomic<bool> stopping { false };

// One probe: the latency in whole ms from the kernel's stamps, -1 for none.
int probeOnce(const Prober &prober, std::uint16_t sequence)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0)
        return -1;
    const int flags = int(timestampFlags);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags);
    setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
    unsigned char request[requestSize] {};
    request[0] = ICMP_ECHO;
    request[6] = std::uint8_t(sequence >> 8);
    request[7] = std::uint8_t(sequence);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = prober.address;
    int latency = -1;
    unsigned char buffer[1024];
    std::int64_t sent = 0;
    std::int64_t arrived = 0;
    if (sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) >= 0) {
        receive(fd, MSG_ERRQUEUE, buffer, sizeof buffer, &sent);
        const std::int64_t deadline = monotonicNs() + receiveTimeoutMs * nanosecondsPerMillisecond;
        for (int examined = 0; examined < maxDatagrams && latency < 0; ++examined) {
            const std::int64_t left = deadline - monotonicNs();
            pollfd entry { fd, POLLIN, 0 };
            if (left <= 0 || poll(&entry, 1, int(left / nanosecondsPerMillisecond) + 1) <= 0)
                break;
            // A send stamp queued late wakes the wait; it is not a datagram.
            if ((entry.revents & POLLERR) && receive(fd, MSG_ERRQUEUE, buffer, sizeof buffer, &sent) >= 0) {
                --examined;
                continue;
            }
            const ssize_t length = receive(fd, 0, buffer, sizeof buffer, &arrived);
            if (length >= 8 && buffer[0] == ICMP_ECHOREPLY && buffer[6] == request[6]
                && buffer[7] == request[7] && sent != 0 && arrived >= sent)
                latency = int((arrived - sent) / nanosecondsPerMillisecond);
        }
    }
    close(fd);
    return latency;
}

// Probes once a second until stopped, waiting for each tick as an event
// loop does: in poll() on a descriptor that stopping wakes.
void *probeEverySecond(void *argument)
{
    auto *prober = static_cast<Prober *>(argument);
    std::uint16_t sequence = 1;
    std::int64_t next = monotonicNs();
    while (!stopping) {
        const int latency = probeOnce(*prober, sequence++);
        if (stopping)
            break;
        prober->results->post(prober->host, latency);
        next += nanosecondsPerSecond;
        const std::int64_t left = next - monotonicNs();
        pollfd entry { prober->stopFd, POLLIN, 0 };
        if (left > 0)
            poll(&entry, 1, int((left + nanosecondsPerMillisecond - 1) / nanosecondsPerMillisecond));
    }
    return nullptr;
}

std::vector<int> targetKeys(int count)
{
    std::vector<int> keys;
    if (count == subnetCount * hostsPerSubnet) {
        for (int subnet = 0; subnet < subnetCount; ++subnet) {
            for (int host = 1; host <= hostsPerSubnet; ++host)
                keys.push_back(subnet * 256 + host);
        }
    } else {
        for (int host = 1; host <= count; ++host)
            keys.push_back(host);
    }
    return keys;
}

std::uint32_t addressOf(int key)
{
    return htonl((127u << 24) | (1u << 16) | (std::uint32_t(firstSubnet + key / 256) << 8)
                 | std::uint32_t(key % 256));
}

long statusValue(const char *name)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long value = 0;
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, name, length) == 0 && line[length] == ':')
            value = std::strtol(line + length + 1, nullptr, 10);
    }
    std::fclose(status);
    return value;
}

// The main thread's share: woken for results, it takes them and counts them.
long gather(Results &results, std::int64_t until,
            std::map<int, std::map<int, long>> &samples)
{
    long count = 0;
    for (;;) {
        const std::int64_t left = until - monotonicNs();
        if (left <= 0)
            return count;
        pollfd entry { results.wake, POLLIN, 0 };
        if (poll(&entry, 1, int(left / nanosecondsPerMillisecond) + 1) <= 0)
            continue;
        std::uint64_t value;
        if (read(results.wake, &value, sizeof value) < 0)
            std::perror("read");
        results.woken = false;
        std::vector<std::pair<int, int>> taken;
        {
            std::lock_guard<std::mutex> locker(results.mutex);
            taken.swap(results.pending);
        }
        for (const auto &result : taken)
            ++samples[result.first][result.second];
        count += long(taken.size());
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *inside = std::getenv("ZENTIRO_NETNS");
    if (!inside || std::strcmp(inside, "1") != 0) {
        std::fprintf(stderr, "zentiro_probe_floor: refusing to probe outside the private network "
                             "namespace of tests/support/netns-run.sh\n");
        return 2;
    }
    const int targets = argc == 3 ? std::atoi(argv[1]) : 0;
    const int seconds = argc == 3 ? std::atoi(argv[2]) : 0;
    if (!((targets >= 1 && targets <= hostsPerSubnet) || targets == subnetCount * hostsPerSubnet)
        || seconds <= 0) {
        std::fprintf(stderr, "usage: zentiro_probe_floor TARGETS SECONDS\n");
        return 2;
    }
    // As Zentiro does: one socket asks for receive stamps throughout, so the
    // kernel does not switch its stamping on and off with every probe.
    const int stampsHeld = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int receiveStamps = SOF_TIMESTAMPING_RX_SOFTWARE;
    setsockopt(stampsHeld, SOL_SOCKET, SO_TIMESTAMPING, &receiveStamps, sizeof receiveStamps);
    Results results;
    results.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int stopFd = eventfd(0, EFD_CLOEXEC);
    std::vector<Prober> probers(static_cast<std::size_t>(targets));
    const std::vector<int> keys = targetKeys(targets);

    const double cpuStart = cpuSeconds(RUSAGE_SELF);
    const double mainCpuStart = cpuSeconds(RUSAGE_THREAD);
    const std::int64_t started = monotonicNs();
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    for (std::size_t index = 0; index < probers.size(); ++index) {
        Prober &prober = probers[index];
        prober.host = keys[index];
        prober.address = addressOf(keys[index]);
        prober.stopFd = stopFd;
        prober.results = &results;
        pthread_create(&prober.thread, &attributes, probeEverySecond, &prober);
    }
    pthread_attr_destroy(&attributes);

    std::map<int, std::map<int, long>> samples;
    long count = gather(results, started + seconds * nanosecondsPerSecond, samples);
    const long threads = statusValue("Threads");
    const double probingSeconds = double(monotonicNs() - started) / 1e9;
    stopping = true;
    const std::uint64_t one = 1;
    if (write(stopFd, &one, sizeof one) < 0)
        std::perror("write");
    for (Prober &prober : probers)
        pthread_join(prober.thread, nullptr);
    count += gather(results, monotonicNs() + 100 * nanosecondsPerMillisecond, samples);

    std::printf("targets %.3f\nseconds %.3f\n", double(targets), probingSeconds);
    std::printf("cpu_seconds %.3f\ngui_cpu_seconds %.3f\n", cpuSeconds(RUSAGE_SELF) - cpuStart,
                cpuSeconds(RUSAGE_THREAD) - mainCpuStart);
    std::printf("results %.3f\npeak_rss_kb %.3f\npeak_threads %.3f\n", double(count),
                double(statusValue("VmHWM")), double(threads));
    for (const auto &host : samples) {
        std::printf("samples %d", host.first);
        for (const auto &value : host.second)
            std::printf(" %d:%ld", value.first, value.second);
        std::printf("\n");
    }
    close(stopFd);
    close(results.wake);
    close(stampsHeld);
    return 0;
}
