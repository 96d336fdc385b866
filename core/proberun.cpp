// SPDX-License-Identifier: MIT
#include "core/proberun.h"

#include "lists/listfile.h"
#include "lists/listreport.h"
#include "probe/pingworker.h"
#include "probe/workerthreads.h"

#include <QSet>
#include <QTextStream>

namespace {
// Kept for the metrics endpoint's connections and the toolkit.
constexpr int descriptorReserve = 32;
} // namespace

ProbeRun::~ProbeRun()
{
    stop();
}

bool ProbeRun::load(const QString &path, QTextStream &errors)
{
    QString error;
    ParsedList parsed;
    if (!ListFile::read(path, &parsed, &error)) {
        errors << "zentiro: " << error << '\n';
        return false;
    }
    if (parsed.overLimit) {
        errors << ListReport::overLimitLine(path) << '\n';
        return false;
    }
    const QString report = ListReport::refusedText(parsed.refused, ListReport::Unit::Line);
    if (!report.isEmpty())
        errors << "zentiro: " << path << ": " << report << '\n';
    QSet<QString> seen;
    for (const ListEntry &entry : qAsConst(parsed.entries)) {
        if (seen.contains(entry.address))
            continue;
        seen.insert(entry.address);
        listed.append(entry);
    }
    // A service that probes nothing would look healthy while watching nothing.
    if (listed.isEmpty()) {
        errors << "zentiro: " << path << ": no targets to probe\n";
        return false;
    }
    return true;
}

QStringList ProbeRun::start(QObject *threadOwner, const Connect &connect)
{
    stop();
    unprobed = {};
    QStringList missed;
    int room = WorkerThreads::room(descriptorReserve);
    for (const ListEntry &target : qAsConst(listed)) {
        if (room-- <= 0) {
            ++unprobed.noDescriptors;
            missed.append(target.address);
            continue;
        }
        PingWorker *worker = WorkerThreads::start(target.address, threadOwner, &WorkerThreads::startThread, connect);
        if (worker) {
            workers.append(worker);
        } else {
            ++unprobed.noThread;
            missed.append(target.address);
        }
    }
    return missed;
}

bool ProbeRun::stop()
{
    if (workers.isEmpty())
        return false;
    WorkerThreads::dispose(workers);
    workers.clear();
    unprobed = {};
    return true;
}

void ProbeRun::reportUnprobed(QTextStream &errors) const
{
    const auto line = [&errors, this](int count, const char *cause) {
        if (count > 0)
            errors << "zentiro: " << count << " of " << listed.size() << " targets not probed: " << cause << '\n';
    };
    line(unprobed.noDescriptors, "too many open files");
    line(unprobed.noThread, "the system would not start another thread");
}
