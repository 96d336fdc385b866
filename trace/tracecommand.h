// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACECOMMAND_H
#define ZENTIRO_TRACECOMMAND_H

#include <QString>

// zentiro --trace TARGET [--rounds N] [--numeric]: traces the route for N
// rounds, prints the report and exits with one of these statuses.
namespace TraceCommand {

enum Status {
    Reached = 0,     // the target answered
    NotReached = 1,  // it never did; the report shows how far the path goes
    BadUsage = 2,    // no IPv4 address, or no round count
    Failed = 3,      // no trace could be sent (e.g. no right to ICMP sockets)
};

constexpr int defaultRounds = 10;

int run(int argc, char *argv[], const QString &target, int rounds, bool lookUpNames);

} // namespace TraceCommand

#endif // ZENTIRO_TRACECOMMAND_H
