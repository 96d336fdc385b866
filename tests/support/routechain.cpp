// SPDX-License-Identifier: MIT
#include "support/routechain.h"

#include <QFile>
#include <QProcess>

namespace RouteChain {
namespace {

// Commands reach a node through the script that ZENTIRO_ROUTE_CHAIN names, and the rate limit is
// set by one such command. The ping group range is written directly to /proc, without that script.
constexpr int commandTimeoutMs = 30000;

} // namespace

bool run(const QString &node, const QStringList &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("sh"), QStringList { qEnvironmentVariable("ZENTIRO_ROUTE_CHAIN"),
                                                      QStringLiteral("in"), node }
                      + command);
    // A timeout, a crash and a non-zero exit code all give false.
    return process.waitForFinished(commandTimeoutMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool setIcmpRateLimit(const QString &node, int milliseconds)
{
    return run(node, { QStringLiteral("sysctl"), QStringLiteral("-qw"),
                       QStringLiteral("net.ipv4.icmp_ratelimit=%1").arg(milliseconds) });
}

bool allowDatagramSockets(bool allow)
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (!range.open(QIODevice::WriteOnly))
        return false;
    // The range is inclusive, so "1 0", with its lower end above its upper one, holds no group at
    // all.
    return range.write(allow ? "0 2147483647\n" : "1 0\n") > 0;
}

} // namespace RouteChain
