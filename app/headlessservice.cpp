// SPDX-License-Identifier: MIT
#include "app/headlessservice.h"

#include "app/startoptions.h"
#include "lists/listfile.h"
#include "lists/listreport.h"
#include "platform/quitsignals.h"
#include "probe/pingworker.h"
#include "probe/workerthreads.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

namespace {
// Kept for the metrics endpoint's connections and the toolkit.
constexpr int descriptorReserve = 32;
} // namespace

int HeadlessService::run(int &argc, char *argv[], const StartOptions &options)
{
    QCoreApplication application(argc, argv);
    // At once: a request that came before would end the program uncleanly;
    // one before the loop runs waits in the pipe.
    QuitSignals quit;
    QObject::connect(&quit, &QuitSignals::quitRequested, &application, &QCoreApplication::quit);
    quit.install();
    QTextStream errors(stderr);
    for (const QString &problem : options.problems)
        errors << problem << '\n';
    if (options.list.isEmpty()) {
        errors << "zentiro: --headless needs a LIST\n";
        return usageError;
    }
    HeadlessService service;
    if (!service.load(options.list, errors)
        || (options.metricsRequested && !service.listen(options.metricsListen, errors)))
        return usageError;
    errors.flush();
    service.start();
    service.reportUnprobed(errors);
    errors.flush();
    const int status = application.exec();
    service.stop();
    return status;
}

HeadlessService::HeadlessService(QObject *parent) : QObject(parent) {}

HeadlessService::~HeadlessService()
{
    stop();
}

bool HeadlessService::load(const QString &path, QTextStream &errors)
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
    // A target listed twice is probed once, under its first name.
    for (const ListEntry &entry : qAsConst(parsed.entries)) {
        if (names.contains(entry.address))
            continue;
        names.insert(entry.address, entry.name);
        targets.append(entry);
        feed.setName(entry.address, entry.name);
    }
    // A service that probes nothing would look healthy while watching nothing.
    if (targets.isEmpty()) {
        errors << "zentiro: " << path << ": no targets to probe\n";
        return false;
    }
    return true;
}

bool HeadlessService::listen(const QString &addressPort, QTextStream &errors)
{
    QString error;
    if (feed.listen(addressPort, &error))
        return true;
    errors << StartOptions::metricsFailure(addressPort, error) << '\n';
    return false;
}

void HeadlessService::start()
{
    stop();
    feed.probingStarted();
    unprobed = {};
    QStringList missed;
    int room = WorkerThreads::room(descriptorReserve);
    for (const ListEntry &target : qAsConst(targets)) {
        if (room-- <= 0) {
            ++unprobed.noDescriptors;
            missed.append(target.address);
            continue;
        }
        PingWorker *worker = WorkerThreads::start(target.address, this, &WorkerThreads::startThread,
                                                  [this](PingWorker *started) {
                                                      connect(started, &PingWorker::resultReady, this,
                                                              &HeadlessService::onResult);
                                                  });
        if (worker) {
            workers.append(worker);
        } else {
            ++unprobed.noThread;
            missed.append(target.address);
        }
    }
    feed.notProbed(missed);
}

void HeadlessService::reportUnprobed(QTextStream &errors) const
{
    const auto line = [&errors, this](int count, const char *cause) {
        if (count > 0)
            errors << "zentiro: " << count << " of " << targets.size() << " targets not probed: " << cause << '\n';
    };
    line(unprobed.noDescriptors, "too many open files");
    line(unprobed.noThread, "the system would not start another thread");
}

void HeadlessService::stop()
{
    if (workers.isEmpty())
        return;
    WorkerThreads::dispose(workers);
    workers.clear();
    feed.probingStopped();
    unprobed = {};
}

void HeadlessService::onResult(const QString &address, int latency)
{
    feed.result(address, latency, QDateTime::currentMSecsSinceEpoch());
}
