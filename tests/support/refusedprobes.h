// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_REFUSEDPROBES_H
#define ZENTIRO_REFUSEDPROBES_H

#include <QString>
#include <QStringList>

class WorkerThreads;

// Checks workers whose every socket was refused, one per target: all their
// results -1, the hint once and after another line, and otherwise only each
// probe's "Socket creation failed" line with this error. A probe that met
// stop() after its line gave no result, so a target may have one line more
// than results; fewerLines allows that many less.
void verifyRefusedProbes(WorkerThreads &runs, const QStringList &targets, QStringList lines,
                         const QString &hint, int error, int fewerLines);

#endif // ZENTIRO_REFUSEDPROBES_H
