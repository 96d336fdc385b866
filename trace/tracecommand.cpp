// SPDX-License-Identifier: MIT
#include "trace/tracecommand.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>
#include <QtEndian>

#include <cstdio>

#include "probe/icmp/traceplatform.h"
#include "trace/tracereport.h"
#include "trace/tracesession.h"

namespace TraceCommand {

// Checks the arguments, runs one session under its own event loop, then prints the report or the
// reason there is none. Bad arguments return before the application object exists. The session's
// finished signal ends the loop; the thread is waited for before any result is read.
int run(int argc, char *argv[], const QString &target, int rounds, bool lookUpNames)
{
    QTextStream errors(stderr);
    QHostAddress address;
    if (!address.setAddress(target) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        errors << QStringLiteral("zentiro: --trace needs an IPv4 address, not \"%1\"\n").arg(target);
        return BadUsage;
    }
    if (rounds < 1) {
        errors << QStringLiteral("zentiro: --rounds needs a whole number above 0\n");
        return BadUsage;
    }
    QCoreApplication application(argc, argv);
    TraceSession session(qToBigEndian(address.toIPv4Address()), icmp::TracePlatform::system());
    session.setRounds(rounds);
    session.setLookUpNames(lookUpNames);
    QString failure;
    QObject::connect(&session, &TraceSession::failed, &session,
                     [&failure](const QString &reason) { failure = reason; });
    // Queued, so a finished signal sent from within start() is held until exec() runs; a direct
    // quit before the loop began would be lost and exec() would not return.
    QObject::connect(&session, &TraceSession::finished, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    session.start();
    application.exec();
    session.waitForThread();
    // The ended thread's deletion was posted meanwhile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A failure after at least one counted round still prints the report, with what was gathered
    // until then.
    if (!failure.isEmpty() && session.rounds() == 0) {
        errors << QStringLiteral("zentiro: cannot trace %1: %2\n").arg(target, failure);
        return Failed;
    }
    QTextStream out(stdout);
    out << TraceReport::text(session);
    return session.path().targetReached() ? Reached : NotReached;
}

} // namespace TraceCommand
