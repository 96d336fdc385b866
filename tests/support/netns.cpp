// SPDX-License-Identifier: MIT
#include "support/netns.h"

#ifndef _WIN32
#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace TestNetwork {

// Answers from two environment variables whether a test has its private network namespace and must
// have it, and finds out by trial whether an ICMP socket opens.
QString listenAddress()
{
    return QStringLiteral("127.0.0.1:%1").arg(listenPort);
}

bool available()
{
    return qgetenv("ZENTIRO_NETNS") == "1";
}

QString unavailableReason()
{
    // An empty value counts as unset here; any other value but "1" gets the second reason.
    if (qEnvironmentVariableIsEmpty("ZENTIRO_NETNS"))
        return QStringLiteral("needs a private network namespace: run it through CTest "
                              "(tests/support/netns-run.sh)");
    return QStringLiteral("no private network namespace could be made here "
                          "(needs root, or unprivileged user namespaces, and iproute2)");
}

bool required()
{
    return qgetenv("ZENTIRO_REQUIRE_NETNS") == "1";
}

#ifndef _WIN32
int icmpSocketError(int type)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return errno;
    // The socket was only a trial.
    close(fd);
    return 0;
}
#endif

} // namespace TestNetwork
