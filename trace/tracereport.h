// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_TRACEREPORT_H
#define ZENTIRO_TRACEREPORT_H

#include <QString>

class TraceSession;

// The text a trace ends with on the command line: a heading, one line per
// hop with its figures, and the changes of the path noted meanwhile.
namespace TraceReport {

QString text(const TraceSession &session);

} // namespace TraceReport

#endif // ZENTIRO_TRACEREPORT_H
