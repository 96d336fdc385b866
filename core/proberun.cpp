// SPDX-License-Identifier: MIT
#include "core/proberun.h"

#include "lists/listfile.h"
#include "lists/listreport.h"
#include "probe/pingworker.h"
#include "probe/workerthreads.h"

#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace {
// Kept for the metrics endpoint's connections and the toolkit.
constexpr int descriptorReserve = 32;
} // namespace

ProbeRun::~ProbeRun()
{
    // No worker outlives the run that holds its pointer.
    stop();
}

bool ProbeRun::load(const QString &path, QTextStream &errors)
{
    // Only the list is replaced; running workers are left to start() or reload().
    return read(path, errors, &listed);
}

bool ProbeRun::read(const QString &path, QTextStream &errors, QList<ListEntry> *targets)
{
    QString error;
    ParsedList parsed;
    if (!ListFile::read(path, &parsed, &error, ListParser::Targets::Any)) {
        errors << "zentiro: " << error << '\n';
        return false;
    }
    // A list over the limit is refused whole, while single refused lines below are only reported
    // and the rest is used.
    if (parsed.overLimit) {
        errors << ListReport::overLimitLine(path) << '\n';
        return false;
    }
    const QString report = ListReport::refusedText(parsed.refused, ListReport::Unit::Line);
    if (!report.isEmpty())
        errors << "zentiro: " << path << ": " << report << '\n';
    // Built aside and handed over only at the end, so a failed read leaves the caller's list as it
    // was.
    QList<ListEntry> read;
    QSet<QString> seen;
    for (const ListEntry &entry : qAsConst(parsed.entries)) {
        if (seen.contains(entry.address))
            continue;
        seen.insert(entry.address);
        read.append(entry);
    }
    // A service that probes nothing would look healthy while watching nothing.
    if (read.isEmpty()) {
        errors << "zentiro: " << path << ": no targets to probe\n";
        return false;
    }
    *targets = read;
    return true;
}

QStringList ProbeRun::start(QObject *threadOwner, const Connect &connect)
{
    stop();
    // stop() leaves the counts alone when no worker ran, so they are cleared here too.
    unprobed = {};
    return startMissing(threadOwner, connect);
}

QStringList ProbeRun::startMissing(QObject *threadOwner, const Connect &connect)
{
    QStringList missed;
    // Asked once and counted down for each start tried. With room for 2 and three resolved
    // targets, the third is counted under noDescriptors and returned as missed.
    int room = WorkerThreads::room(descriptorReserve);
    for (const ListEntry &target : qAsConst(listed)) {
        // This is what lets startAdded() run beside live workers: only targets without one go on.
        if (workers.contains(target.address))
            continue;
        const QString address = addressOf ? addressOf(target.address) : target.address;
        // A name without an address waits for one; it is not left unprobed.
        if (address.isEmpty())
            continue;
        // Counted after the address check, so names still waiting for an address use up no room.
        if (room-- <= 0) {
            ++unprobed.noDescriptors;
            missed.append(target.address);
            continue;
        }
        const QString text = target.address;
        PingWorker *worker = WorkerThreads::start(address, threadOwner, &WorkerThreads::startThread,
                                                  [&connect, &text](PingWorker *started) { connect(started, text); });
        if (worker) {
            // Keyed by the target as listed, not by the probed address, so retarget() and reload()
            // find it after the address has changed.
            workers.insert(target.address, worker);
        } else {
            ++unprobed.noThread;
            missed.append(target.address);
        }
    }
    return missed;
}

bool ProbeRun::reload(const QString &path, QTextStream &errors)
{
    QList<ListEntry> read;
    // The local list hides the member function's name, hence the qualified call. On failure
    // neither the list nor a worker has been touched.
    if (!ProbeRun::read(path, errors, &read))
        return false;
    listed = read;
    QSet<QString> kept;
    for (const ListEntry &entry : qAsConst(listed))
        kept.insert(entry.address);
    // Gathered first, so that all of them are disposed of in one call.
    QList<PingWorker *> removed;
    for (auto worker = workers.begin(); worker != workers.end();) {
        if (kept.contains(worker.key())) {
            ++worker;
            continue;
        }
        removed.append(worker.value());
        // Erasing already gives the next entry, so only the kept branch steps forward.
        worker = workers.erase(worker);
    }
    if (!removed.isEmpty())
        WorkerThreads::dispose(removed);
    return true;
}

QStringList ProbeRun::startAdded(QObject *threadOwner, const Connect &connect)
{
    unprobed = {};
    // Targets that reload() kept still have their workers and are passed over.
    return startMissing(threadOwner, connect);
}

void ProbeRun::setAddressOf(AddressOf newAddressOf)
{
    // Workers already running keep their address; the new function is asked at the next start or
    // retarget.
    addressOf = std::move(newAddressOf);
}

// Only this target's worker: a thousand names answer one by one.
bool ProbeRun::retarget(const QString &target, QObject *threadOwner, const Connect &connect)
{
    // The window's names are probed by the window.
    const bool listedHere = std::any_of(listed.cbegin(), listed.cend(),
                                        [&target](const ListEntry &entry) { return entry.address == target; });
    // Nothing to start here, so this is no failure.
    if (!listedHere)
        return true;
    // Taken out before the new address is looked at, so a name that lost its address is no longer
    // probed at the old one.
    if (PingWorker *old = workers.take(target))
        WorkerThreads::dispose({old});
    const QString address = addressOf ? addressOf(target) : target;
    // The target now waits without a worker, until a later call finds an address for it.
    if (address.isEmpty())
        return true;
    if (WorkerThreads::room(descriptorReserve) <= 0) {
        ++unprobed.noDescriptors;
        return false;
    }
    PingWorker *worker = WorkerThreads::start(address, threadOwner, &WorkerThreads::startThread,
                                              [&connect, &target](PingWorker *started) { connect(started, target); });
    if (!worker) {
        ++unprobed.noThread;
        return false;
    }
    workers.insert(target, worker);
    return true;
}

bool ProbeRun::stop()
{
    if (workers.isEmpty())
        return false;
    WorkerThreads::dispose(workers.values());
    workers.clear();
    unprobed = {};
    return true;
}

void ProbeRun::reportUnprobed(QTextStream &errors) const
{
    // A cause with no targets prints nothing; 3 missed of 40 listed reads "3 of 40 targets not
    // probed", then the cause.
    const auto line = [&errors, this](int count, const char *cause) {
        if (count > 0)
            errors << "zentiro: " << count << " of " << listed.size() << " targets not probed: " << cause << '\n';
    };
    line(unprobed.noDescriptors, "too many open files");
    line(unprobed.noThread, "the system would not start another thread");
}
