// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MONITORINGCORE_H
#define ZENTIRO_MONITORINGCORE_H

#include "alerts/alertgatherer.h"
#include "alerts/eventlog.h"
#include "alerts/targetstates.h"
#include "core/nameresolver.h"
#include "core/proberun.h"
#include "history/outagepaths.h"
#include "history/targethistories.h"
#include "metrics/metricsstore.h"
#include "probe/measurequeue.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class ChannelDelivery;
class MetricsServer;
class SampleStore;
class ResultLog;
class QTextStream;

// Everything the program keeps of the results beside the window's table: the
// histories, the target states and their events, the gathered notifications,
// the metrics and their endpoint, the log file; and, without a window, the
// probes themselves. Every result comes in through result(), every change of
// the list or of probing through setTargets() and probingStarted() /
// probingStopped(); the views follow its signals.
class MonitoringCore : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;
    using NameSource = std::function<QString(const QString &address)>;

    explicit MonitoringCore(QObject *parent = nullptr);
    ~MonitoringCore() override;

    // A probe result, latency in ms or negative for a lost reply, stamped
    // with the clock. Every result joins the address's history; the state,
    // the metrics and the log file take those of a listed target while
    // probing runs.
    void result(const QString &address, int latency);
    // The address's results take their microseconds from this worker's
    // queue, which is put to just before each result is emitted.
    void takeMeasuresFrom(const QString &address, const std::shared_ptr<MeasureQueue> &measures);
    // Results given while a Pause lives are replays, not results.
    class Pause
    {
    public:
        explicit Pause(MonitoringCore &core) : core(core) { ++core.paused; }
        ~Pause() { --core.paused; }
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        MonitoringCore &core;
    };

    // Whether results join the histories; they do unless turned off, and only
    // a window shows them.
    void setHistoriesKept(bool kept);

    // These targets now exist: the states and series of any other go,
    // without an event. Histories stay until dropHistory().
    void setTargets(const QStringList &addresses);
    const QStringList &targets() const { return listed; }
    // The address's samples are dropped with its history.
    void dropHistory(const QString &address);
    // Both begin every state again from Unknown; the counters carry on.
    void probingStarted();
    void probingStopped();
    bool isProbing() const { return probing; }
    // Targets that get no probes this time: shown down, and counted, until
    // probing stops or starts again.
    void notProbed(const QStringList &addresses);

    void setRules(const StateRules &rules);
    // Whether changes of state are gathered into notifications.
    void setAlerting(bool notify, bool degradedAlerts);
    void setLogResults(bool logResults);
    // The folder of the day's log files; empty closes the log.
    void setLogFolder(const QString &folder);
    // Every result also goes to the store in this folder, raw samples kept
    // rawDays; an empty folder closes it. Its troubles become notes.
    void setStore(const QString &folder, int rawDays);
    // Null while there is none.
    SampleStore *sampleStore() const { return samples.get(); }
    // "ADDRESS:PORT"; false with *error set when nothing could listen there.
    bool listen(const QString &addressPort, QString *error);
    void stopListening();
    // The bound port while listening, else 0.
    int listeningPort() const;
    // A line of the event log that is no change of state.
    void addNote(const QString &text);
    // Alerts go to the channels of this settings file as well (and its
    // outbox's leftovers are sent); empty sends to none.
    void setChannelSettings(const QString &settingsPath);

    // A target's name label; the name source gives the rest.
    void setName(const QString &address, const QString &name);
    void setNameSource(NameSource source);
    QString name(const QString &address) const;
    // The names changed: the targets' series carry the new ones.
    void nameTargets();

    // Milliseconds since the epoch; tests set a clock of their own.
    void setClock(Clock clock);
    qint64 now() const { return clock(); }

    const TargetHistories &histories() const { return store; }
    const TargetStates &monitor() const { return states; }
    const MetricsStore &metrics() const { return metricsStore; }
    const EventLog &events() const { return eventLog; }
    // The paths the outage traces found, for the history windows.
    OutagePaths &outagePaths() { return paths; }
    const OutagePaths &outagePaths() const { return paths; }

    // Without a window: the list's targets, named, and their probes.
    bool load(const QString &path, QTextStream &errors);
    // Reads the list again while probing runs: targets still listed keep
    // their probes, states and series; removed ones go, added ones start.
    // False, with the running set kept, when the list could not be read.
    bool reload(const QString &path, QTextStream &errors);
    void startProbing();
    void stopProbing();
    void reportUnprobed(QTextStream &errors) const;
    int probedCount() const { return run.probedCount(); }
    // The targets written as host names and their addresses.
    const NameResolver &names() const { return resolver; }
    NameResolver &names() { return resolver; }

signals:
    // A result joined the history of its address.
    void resultRecorded(const QString &address);
    // Targets changed state, or probing started or stopped.
    void statesChanged();
    // The event log gained entries.
    void eventsChanged();
    // A gathered notification will be due: a desktop may get ready for it.
    void notificationPending();
    void notificationDue(const Notification &notification);
    // The log file could not be written.
    void logFailed(const QString &summary, const QString &message);
    void targetsChanged();
    // The store has something to tell: detail as SampleStore::happened().
    void storeEvent(int event, const QString &detail);
    // The address's history is about to go.
    void historyDropping(const QString &address);

private:
    using Measure = MeasureQueue::Measure;
    struct Entry
    {
        // The probing worker's microseconds, one for each of its results.
        std::shared_ptr<MeasureQueue> measures;
        // The address's number in the sample store, -1 until it has one.
        int storeNumber = -1;
        // Null until the target's first result since it was listed or probing
        // started, so that the name source names it then.
        MetricsStore::Series *series = nullptr;
        // Null once the history is dropped, until the next result.
        SampleHistory *history = nullptr;
        bool listed = false;
    };

    static Measure takeMeasure(Entry &entry, int latency);
    void track(const QString &address, Entry &entry, int latency, qint64 nowMs,
               const Measure &measure);
    void forget(const QString &address);
    void resetStates();
    void dropUpStates();
    void logResult(const QString &address, int latency, qint64 timeMs, const Measure &measure);
    void logEvent(const StateEvent &event);
    void storeSample(const QString &address, Entry &entry, qint64 timeMs, qint64 micros);
    // A new history starts with the store's last hour of the address.
    void seedHistory(const QString &address, SampleHistory &history, qint64 nowMs);
    void noteLogFailure(const QString &message);
    void scheduleNotification();
    void sendDueNotification();
    QString label(const QString &address) const;
    void listRunTargets();
    void connectWorker(PingWorker *worker, const QString &target);
    void addressChanged(const QString &target, const QString &address, const QString &previous);

    TargetHistories store;
    OutagePaths paths;
    TargetStates states;
    MetricsStore metricsStore;
    EventLog eventLog;
    AlertGatherer gatherer;
    QHash<QString, Entry> entries;
    QStringList listed;
    QStringList unprobed;
    NameSource nameSource;
    Clock clock;
    bool probing = false;
    bool notify = false;
    bool degraded = false;
    bool logResults = false;
    bool historiesKept = true;
    int paused = 0;
    QTimer notificationTimer;
    std::unique_ptr<MetricsServer> server;
    std::unique_ptr<ResultLog> logFile;
    std::unique_ptr<ChannelDelivery> channels;
    std::unique_ptr<SampleStore> samples;
    int storeRawDays = 0;
    ProbeRun run;
    NameResolver resolver;
};

#endif // ZENTIRO_MONITORINGCORE_H
