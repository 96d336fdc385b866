// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ROUTECHAIN_H
#define ZENTIRO_ROUTECHAIN_H

#include <QString>
#include <QStringList>

// The chain of namespaces that tests/support/route-chain.sh builds around a
// test: host - r1 - r2 (or r2b) - r3 - target.
namespace RouteChain {

const QString target = QStringLiteral("203.0.113.6");
// The address each hop answers from, in order, the target last.
const QStringList path = { QStringLiteral("192.0.2.2"), QStringLiteral("198.51.100.2"),
                           QStringLiteral("203.0.113.2"), target };
// r1's route onto the parallel path, and back.
const QStringList throughR2b = { QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("replace"),
                                 QStringLiteral("203.0.113.0/24"), QStringLiteral("via"),
                                 QStringLiteral("198.51.100.6") };
const QStringList throughR2 = { QStringLiteral("ip"), QStringLiteral("route"), QStringLiteral("replace"),
                                QStringLiteral("203.0.113.0/24"), QStringLiteral("via"),
                                QStringLiteral("198.51.100.2") };

// Runs a command in one of the chain's nodes (r1, r2, r2b, r3, target);
// true when it succeeded.
bool run(const QString &node, const QStringList &command);
// net.ipv4.icmp_ratelimit of a router, in milliseconds; 0 limits nothing.
bool setIcmpRateLimit(const QString &node, int milliseconds);
// Who may open the ICMP datagram socket here: everyone, or nobody, so that
// a raw socket is used.
bool allowDatagramSockets(bool allow);

} // namespace RouteChain

#endif // ZENTIRO_ROUTECHAIN_H
