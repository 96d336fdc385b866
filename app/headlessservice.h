// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_HEADLESSSERVICE_H
#define ZENTIRO_HEADLESSSERVICE_H

#include "lists/listentry.h"
#include "monitoring/targetfeed.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class PingWorker;
class QTextStream;
class StartOptions;

// zentiro --headless: the list's targets probed without a window, their
// results kept as states and metrics, until the system asks the program to
// end. Says nothing but what goes wrong at the start, targets it can't probe
// among it.
class HeadlessService : public QObject
{
    Q_OBJECT

public:
    // Exit statuses beside 0.
    static constexpr int usageError = 2;

    // The whole run with its own QCoreApplication; returns the exit status.
    static int run(int &argc, char *argv[], const StartOptions &options);

    explicit HeadlessService(QObject *parent = nullptr);
    ~HeadlessService() override;

    // False, with one line on errors, when the list can't be read, holds
    // more targets than can be probed or none at all; lines it refused are
    // reported there as the window's command line does.
    bool load(const QString &path, QTextStream &errors);
    bool listen(const QString &addressPort, QTextStream &errors);
    // One worker per target; stop() asks them all to end and joins them.
    // Targets left without one show as down in the metrics.
    void start();
    void stop();
    // One line per cause of the last start's targets without a worker.
    void reportUnprobed(QTextStream &errors) const;

    const TargetFeed &targetFeed() const { return feed; }
    int probedCount() const { return workers.size(); }

private:
    struct Unprobed
    {
        int noDescriptors = 0;
        int noThread = 0;
    };

    void onResult(const QString &address, int latency);

    TargetFeed feed;
    QList<ListEntry> targets;
    // Each target's name label, looked up by the address a result carries.
    QHash<QString, QString> names;
    QList<PingWorker *> workers;
    Unprobed unprobed;
};

#endif // ZENTIRO_HEADLESSSERVICE_H
