// SPDX-License-Identifier: MIT
#include "app/headlessservice.h"

#include "app/listreloader.h"
#include "app/startoptions.h"
#include "core/monitoringcore.h"
#include "platform/quitsignals.h"
#include "probe/icmp/traceplatform.h"
#include "trace/outagetracer.h"
#include "settings/settings.h"
#include "store/storetext.h"
#include "platform/reloadsignal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <memory>

namespace HeadlessService {

// Runs the monitoring core from start to exit without a window. Signal handling comes first, then
// the options are checked and applied to the core; a missing list, an unreadable settings or list
// file, or a metrics address that can't be opened ends the run with usageError before any probing.
// After startProbing() the reload handling is set up and the event loop runs until a quit request,
// and probing stops before the core is destroyed.
int run(int &argc, char *argv[], const StartOptions &options)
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
    // Only a settings file named by the user must be readable; the default one isn't checked here.
    if (options.settingsRequested && !QFileInfo(options.settingsFile).isReadable()) {
        errors << "zentiro: cannot read the settings file " << options.settingsFile << '\n';
        return usageError;
    }
    MonitoringCore core;
    // Nothing shows the histories without a window.
    core.setHistoriesKept(false);
    if (!core.load(options.list, errors))
        return usageError;
    core.setChannelSettings(options.settingsRequested ? options.settingsFile : Settings::filePath());
    if (options.metricsRequested) {
        QString error;
        if (!core.listen(options.metricsListen, &error)) {
            errors << StartOptions::metricsFailure(options.metricsListen, error) << '\n';
            return usageError;
        }
    }
    // Declared after core, whose reference it is given, so it is destroyed first.
    std::unique_ptr<OutageTracer> outageTracer;
    if (options.traceOutages)
        outageTracer = std::make_unique<OutageTracer>(core, icmp::TracePlatform::system());
    if (!options.store.isEmpty()) {
        // Connected before setStore(), so that an event raised while the store opens is reported
        // too.
        QObject::connect(&core, &MonitoringCore::storeEvent, [](int event, const QString &detail) {
            QTextStream(stderr) << StoreText::errorLine(SampleStore::Event(event), detail) << '\n';
        });
        core.setStore(options.store, SampleStore::defaultRawDays);
    }
    // The stream buffers, and the event loop may run for a long time: what was written must go out
    // before it starts.
    errors.flush();
    core.startProbing();
    core.reportUnprobed(errors);
    errors.flush();
    // After the requests to end: SIGHUP reads the list again instead.
    ListReloader reloader(options.list, core, errors);
    ReloadSignal reloadRequests;
    QObject::connect(&reloadRequests, &ReloadSignal::reloadRequested, &reloader, &ListReloader::reload);
    reloadRequests.install();
    const int status = application.exec();
    // Stopped while the reloader, the tracer and the application object still exist.
    core.stopProbing();
    return status;
}

} // namespace HeadlessService
