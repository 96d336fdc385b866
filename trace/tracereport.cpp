// SPDX-License-Identifier: MIT
#include "trace/tracereport.h"

#include <QStringList>

#include "trace/tracesession.h"

namespace TraceReport {
namespace {

// Builds the report as lines of padded columns, joined at the end. text() takes the path from the
// session and hands each hop to hopLine and each change to changeLine. These widths must match the
// title line spelled out in text(): hop number and gap take 5 characters, the address 16, the sent
// count 5.
constexpr int addressWidth = 16;
constexpr int countWidth = 5;
constexpr int figureWidth = 8;

QString figure(double value)
{
    // Longer text is not cut, so a very large value pushes the columns after it to the right.
    return QString::number(value, 'f', 2).rightJustified(figureWidth);
}

QString hopLine(const TracePath &path, int index)
{
    const TracePath::Hop &hop = path.path().at(index);
    const HopFigures &f = hop.figures;
    QString line = QString::number(index + 1).rightJustified(3) + QLatin1String("  ");
    const QString address = hop.address == 0 ? QStringLiteral("*") : TraceSession::addressText(hop.address);
    line += address.leftJustified(addressWidth);
    line += QString::number(f.sent()).rightJustified(countWidth);
    // One narrower than the latency columns, to line up with the title; 100.0 still fits with two
    // spaces before it.
    line += QString::number(f.lossPercent(), 'f', 1).rightJustified(figureWidth - 1);
    // Without an answer these figures are all 0 and would read as real latencies, so the columns
    // are left out.
    if (f.received() > 0)
        line += figure(f.last()) + figure(f.mean()) + figure(f.best()) + figure(f.worst()) + figure(f.jitter());
    if (path.isLimiting(index))
        line += QLatin1String("  rate-limited");
    if (!hop.name.isEmpty())
        line += QLatin1String("  ") + hop.name;
    return line;
}

QString changeLine(const TracePath::Change &change)
{
    const QString when = change.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Hop 0 marks a change of length, where the address fields are unset.
    if (change.hop == 0)
        return QStringLiteral("%1  hops %2 -> %3").arg(when).arg(change.hopsBefore).arg(change.hopsAfter);
    return QStringLiteral("%1  hop %2 %3 -> %4")
        .arg(when)
        .arg(change.hop)
        .arg(TraceSession::addressText(change.before), TraceSession::addressText(change.after));
}

} // namespace

QString text(const TraceSession &session)
{
    const TracePath &path = session.path();
    QStringList lines;
    lines << QStringLiteral("Trace to %1, %2 rounds")
                 .arg(TraceSession::addressText(session.target()))
                 .arg(session.rounds());
    lines << QStringLiteral("Hop  Address          Sent  Loss%    Last    Mean    Best   Worst  Jitter");
    for (int i = 0; i < path.path().size(); ++i)
        lines << hopLine(path, i);
    if (!path.targetReached())
        lines << QStringLiteral("Target not reached");
    for (const TracePath::Change &change : path.changes())
        lines << QStringLiteral("Changed ") + changeLine(change);
    // join() puts nothing after the last line, so its line break is added here.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace TraceReport
