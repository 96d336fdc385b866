// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include "app/mainwindow.h"
#include "app/startoptions.h"
#include "core/monitoringcore.h"
#include "settings/settingkeys.h"
#include "settings/settings.h"
#include "lists/targetlists.h"
#include "trace/outagetraceswitch.h"

#include <QPushButton>
#include <QTextStream>
#include <QTimer>

namespace StartUp {

// Applies the parsed command line to a window that is built but not yet shown. Problems are
// written first, then the list, the metrics endpoint and outage tracing are set up at once. A
// remembered list and the click for --start wait for the event loop. A list on the command line
// keeps the remembered one from being opened.
void prepare(MainWindow &window, const StartOptions &options, QTextStream &errors)
{
    for (const QString &problem : options.problems)
        errors << problem << '\n';
    TargetLists *lists = window.targetLists();
    if (!options.list.isEmpty()) {
        lists->openQuietly(options.list, errors);
    } else if (lists->settings().value(SettingKeys::openLastList)) {
        const QString remembered = lists->settings().value(SettingKeys::lastList);
        // Once the window shows, as if the user opened it.
        if (!remembered.isEmpty())
            QTimer::singleShot(0, lists, [lists, remembered] { lists->openFile(remembered); });
    }
    if (options.metricsRequested) {
        QString error;
        if (!window.monitoringCore()->listen(options.metricsListen, &error))
            errors << StartOptions::metricsFailure(options.metricsListen, error) << '\n';
    }
    if (options.traceOutages)
        window.outageTraces()->setByOption(true);
    errors.flush();
    if (options.start) {
        // Found by its object name, so renaming the button in the form breaks --start. Clicking it
        // takes the same path as a user's start.
        auto *start = window.findChild<QPushButton *>(QStringLiteral("startPingButton"));
        QTimer::singleShot(0, start, [start] { start->click(); });
    }
}

} // namespace StartUp
