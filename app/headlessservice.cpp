// SPDX-License-Identifier: MIT
#include "app/headlessservice.h"

#include "app/listreloader.h"
#include "app/startoptions.h"
#include "core/monitoringcore.h"
#include "platform/quitsignals.h"
#include "platform/reloadsignal.h"

#include <QCoreApplication>
#include <QTextStream>

namespace HeadlessService {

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
    MonitoringCore core;
    // Nothing shows the histories without a window.
    core.setHistoriesKept(false);
    if (!core.load(options.list, errors))
        return usageError;
    if (options.metricsRequested) {
        QString error;
        if (!core.listen(options.metricsListen, &error)) {
            errors << StartOptions::metricsFailure(options.metricsListen, error) << '\n';
            return usageError;
        }
    }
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
    core.stopProbing();
    return status;
}

} // namespace HeadlessService
