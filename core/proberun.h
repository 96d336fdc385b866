// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_PROBERUN_H
#define ZENTIRO_PROBERUN_H

#include "lists/listentry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class PingWorker;
class QObject;
class QTextStream;

// The probes of a program without a window: a list's targets, one worker on
// a thread of its own for each, and what kept some of them from having one.
class ProbeRun
{
public:
    // Connects a new worker's results, which are the target's.
    using Connect = std::function<void(PingWorker *worker, const QString &target)>;
    // The address a target is probed at; empty while a name has none.
    using AddressOf = std::function<QString(const QString &target)>;

    ProbeRun() = default;
    ~ProbeRun();
    ProbeRun(const ProbeRun &) = delete;
    ProbeRun &operator=(const ProbeRun &) = delete;

    // False, with one line on errors, when the list can't be read, holds more
    // targets than can be probed or none at all; lines it refused are reported
    // there as the window's command line does. A target listed twice is kept
    // once, under its first name.
    bool load(const QString &path, QTextStream &errors);
    const QList<ListEntry> &targets() const { return listed; }
    // Reads the list again as load() does. Read, it is the new list: the
    // workers of targets no longer listed are stopped, the others keep
    // running. Not read, the running set stays as it was.
    bool reload(const QString &path, QTextStream &errors);
    // Workers for the listed targets that have none yet; the targets still
    // left without one.
    QStringList startAdded(QObject *threadOwner, const Connect &connect);

    // One worker per target, its threads owned by threadOwner; the targets
    // left without one.
    QStringList start(QObject *threadOwner, const Connect &connect);
    // How targets written as names are probed; literals are their address.
    void setAddressOf(AddressOf addressOf);
    // The target's address changed: its worker, if any, makes way for one
    // at the new address (none while it has none). False when no worker
    // could be started for it.
    bool retarget(const QString &target, QObject *threadOwner, const Connect &connect);
    // Asks every worker to end and joins them; false when none ran.
    bool stop();
    // One line per cause of the last start's targets without a worker.
    void reportUnprobed(QTextStream &errors) const;
    int probedCount() const { return int(workers.size()); }

private:
    struct Unprobed
    {
        int noDescriptors = 0;
        int noThread = 0;
    };

    static bool read(const QString &path, QTextStream &errors, QList<ListEntry> *targets);
    QStringList startMissing(QObject *threadOwner, const Connect &connect);

    QList<ListEntry> listed;
    QHash<QString, PingWorker *> workers;
    AddressOf addressOf;
    Unprobed unprobed;
};

#endif // ZENTIRO_PROBERUN_H
