#include "support/netns.h"

namespace TestNetwork {

bool available()
{
    return qgetenv("ZENTIRO_NETNS") == "1";
}

QString unavailableReason()
{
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

} // namespace TestNetwork
