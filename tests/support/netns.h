// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_NETNS_H
#define ZENTIRO_NETNS_H

#include <QTest>

namespace TestNetwork {
// A port for the test's own listeners: in the private namespace nothing else
// listens, so a fixed one is never taken by chance.
constexpr int listenPort = 9469;
// 127.0.0.1:listenPort, as ADDRESS:PORT.
QString listenAddress();
// True inside the private namespace that netns-run.sh made for this test.
bool available();
// Why the namespace is missing, for the skip message.
QString unavailableReason();
// With ZENTIRO_REQUIRE_NETNS=1 (CI) a missing namespace fails instead of skipping.
bool required();
#ifndef _WIN32
// 0 when an ICMP socket of this type (SOCK_RAW, SOCK_DGRAM) opens here, else errno.
int icmpSocketError(int type);
#endif
} // namespace TestNetwork

// Skips (or, where the namespace is required, fails) a test that needs the
// private network namespace.
#define ZENTIRO_REQUIRE_NETNS()                                                              \
    do {                                                                                     \
        if (!TestNetwork::available()) {                                                     \
            if (TestNetwork::required())                                                     \
                QFAIL(qPrintable(TestNetwork::unavailableReason()));                         \
            QSKIP(qPrintable(TestNetwork::unavailableReason()));                             \
        }                                                                                    \
    } while (false)

#endif // ZENTIRO_NETNS_H
