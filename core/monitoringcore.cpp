// SPDX-License-Identifier: MIT
#include "core/monitoringcore.h"

#include "alerts/channels/channeldelivery.h"
#include "lists/targettext.h"
#include "metrics/metricsserver.h"
#include "resultlog/resultlog.h"
#include "probe/pingworker.h"

#include <QDateTime>
#include <QSet>
#include <QTextStream>

#include <utility>

namespace {
// Longest single wait of the notification timer; it also keeps the wait within the int that
// QTimer::start() takes.
constexpr qint64 hourMs = 3600 * 1000;
constexpr qint64 microsPerMs = 1000;
constexpr double microsPerSecond = 1e6;

// What zentiro_target_up shows for a state; anything else hides the series.
constexpr int upValue = 1;
constexpr int downValue = 0;
constexpr int unknownValue = -1;

// The switch has no default, so a compiler that checks enum switches can point out a State added
// later; until it gets a case, it ends in unknownValue.
int upFor(State state)
{
    switch (state) {
    case State::Up:
    case State::Degraded: // still answering
        return upValue;
    case State::Down:
        return downValue;
    case State::Unknown:
        break;
    }
    return unknownValue;
}
} // namespace

// The callbacks read nameSource and resolver when they are called, so a source set later takes
// effect. Members are built in the order of the header, gatherer before nameSource, so label()
// must not be called through it before construction ends.
MonitoringCore::MonitoringCore(QObject *parent)
    : QObject(parent)
    , gatherer([this](const QString &address) { return label(address); })
    , clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    notificationTimer.setSingleShot(true);
    connect(&notificationTimer, &QTimer::timeout, this, &MonitoringCore::sendDueNotification);
    run.setAddressOf([this](const QString &target) {
        return TargetText::kindOf(target) == TargetText::Kind::Name ? resolver.address(target) : target;
    });
    connect(&resolver, &NameResolver::addressChanged, this, &MonitoringCore::addressChanged);
}

// Calls run.stop() directly rather than stopProbing(), so no statesChanged() goes out to views
// from a core that is being destroyed.
MonitoringCore::~MonitoringCore()
{
    // The results stop before what they feed goes; the endpoint's threads
    // read the store, and the log's last lines reach the disk.
    run.stop();
    stopListening();
    logFile.reset();
    channels.reset();
    samples.reset();
}

// Creates the entry if the address has none, so a worker can be connected before its first result.
// A later worker of the same target replaces the queue.
void MonitoringCore::takeMeasuresFrom(const QString &address, const std::shared_ptr<MeasureQueue> &measures)
{
    entries[address].measures = measures;
}

// Pairs the result with its microseconds, then passes it to the history, to track() and to the
// sample store, all with the same nowMs so that their times agree. During a Pause it returns
// before the queue is touched, so a replay uses up no measure of a real result.
void MonitoringCore::result(const QString &address, int latency)
{
    if (paused > 0)
        return;
    const qint64 nowMs = clock();
    // One look-up a result: the entry holds the history and the series.
    Entry &entry = entries[address];
    const Measure measure = takeMeasure(entry, latency);
    if (historiesKept) {
        if (!entry.history) {
            entry.history = &store.history(address);
            // Seeding comes before the append so that the stored, older samples precede this
            // result, and before storeSample() so that the result is not read back and entered
            // twice. A history that already has samples is left as it is.
            if (samples && entry.history->isEmpty())
                seedHistory(address, *entry.history, nowMs);
        }
        entry.history->append(nowMs, latency, measure.micros, measure.wholeMs);
    }
    if (probing && entry.listed)
        track(address, entry, latency, nowMs, measure);
    // Depends neither on the target being listed nor on probing, unlike track().
    if (samples)
        storeSample(address, entry, nowMs, measure.micros);
    emit resultRecorded(address);
}

// The microseconds noted for this result; whole milliseconds when none were,
// or when they belong to another result.
MonitoringCore::Measure MonitoringCore::takeMeasure(Entry &entry, int latency)
{
    // Taken with every result, so that the queue keeps pace with them.
    const Measure noted = entry.measures ? entry.measures->take() : Measure();
    if (latency < 0)
        return {-1, true};
    // With latency 3, a noted 3742 fits, since 3742 / 1000 is 3, and is used as it is. A noted
    // 4100 does not fit, so the result becomes 3000 marked as whole milliseconds.
    if (noted.micros >= 0 && noted.micros / microsPerMs == latency)
        return noted;
    return {qint64(latency) * microsPerMs, true};
}

// Takes one result of a listed target through the log file, the state rules, the metrics and the
// alert channels, in that order. Most of the work after that is done only when the result changed
// a state.
void MonitoringCore::track(const QString &address, Entry &entry, int latency, qint64 nowMs,
                           const Measure &measure)
{
    if (logResults)
        logResult(address, latency, nowMs, measure);
    State now = State::Unknown;
    // The state after this result is written to now, so the up value recorded below is current
    // even when the list of changes is empty.
    const QVector<StateEvent> changes = states.result(address, latency, nowMs, &now);
    // Null after listing and after resetStates(), so the name is fetched for the metrics once per
    // stretch of probing, before the series is asked for. The pointer then spares a look-up by
    // address with each result.
    if (!entry.series) {
        if (nameSource)
            metricsStore.setName(address, nameSource(address));
        entry.series = metricsStore.series(address);
    }
    // Only a reply with real microseconds is recorded in seconds: 3742 becomes 0.003742. Losses
    // and whole milliseconds take the other call.
    if (latency >= 0 && !measure.wholeMs)
        metricsStore.recordResultSeconds(entry.series, double(measure.micros) / microsPerSecond,
                                         upFor(now));
    else
        metricsStore.recordResult(entry.series, latency, upFor(now));
    // Stands before the early return because the channels are given every tracked result, with or
    // without a change.
    if (channels)
        channels->track(address, latency, changes, nowMs);
    if (changes.isEmpty())
        return;
    // The event log and the log file get each change; notify and alerts() decide only about the
    // notification. The signals follow the loop, so several changes cause one update of the views.
    for (const StateEvent &event : changes) {
        eventLog.add(event);
        logEvent(event);
        if (notify && alerts(event, degraded))
            gatherer.add(event, nowMs);
    }
    emit eventsChanged();
    scheduleNotification();
    emit statesChanged();
}

void MonitoringCore::setHistoriesKept(bool kept)
{
    historiesKept = kept;
}

// Compares the former list with the new one. Targets in both keep their entry, state and series,
// because marking them listed again changes nothing; an empty list forgets every former target.
// The member listed must keep the old list until the first loop is done.
void MonitoringCore::setTargets(const QStringList &addresses)
{
    const QSet<QString> now(addresses.cbegin(), addresses.cend());
    for (const QString &address : qAsConst(listed)) {
        if (!now.contains(address))
            forget(address);
    }
    listed = addresses;
    QStringList hostNames;
    for (const QString &address : addresses) {
        entries[address].listed = true;
        if (TargetText::kindOf(address) == TargetText::Kind::Name)
            hostNames.append(address);
    }
    // The window's rows written as names are looked up as the list's are.
    resolver.setNames(hostNames);
    nameTargets();
    emit targetsChanged();
    emit statesChanged();
}

// An entry lives while its target is listed or has a history. With a history it stays, unlisted,
// until dropHistory() erases it. The series pointer is cleared because removeTarget() has just
// taken the target out of the metrics.
void MonitoringCore::forget(const QString &address)
{
    states.forget(address);
    metricsStore.removeTarget(address);
    const auto found = entries.find(address);
    if (found == entries.end())
        return;
    if (!found->history) {
        entries.erase(found);
        return;
    }
    found->listed = false;
    found->series = nullptr;
}

void MonitoringCore::dropHistory(const QString &address)
{
    const auto found = entries.find(address);
    if (found == entries.end() || !found->history)
        return;
    // Emitted while the history still exists, so that a view can let go of it before store.drop().
    // The iterator is used again afterwards, so slots must not change entries.
    emit historyDropping(address);
    store.drop(address);
    if (found->listed)
        found->history = nullptr;
    else
        entries.erase(found);
}

// The reset comes first because it reads the addresses that states holds from the previous
// stretch. The flag is set before the signal, so slots already see the new value of isProbing().
void MonitoringCore::probingStarted()
{
    resetStates();
    states.startProbing();
    probing = true;
    emit statesChanged();
}

void MonitoringCore::probingStopped()
{
    resetStates();
    states.stopProbing();
    probing = false;
    emit statesChanged();
}

void MonitoringCore::resetStates()
{
    dropUpStates();
    // A target first seen again takes its name from the source then.
    for (Entry &entry : entries)
        entry.series = nullptr;
}

void MonitoringCore::notProbed(const QStringList &addresses)
{
    unprobed = addresses;
    for (const QString &address : addresses)
        metricsStore.setUp(address, downValue);
    metricsStore.setUnprobed(int(addresses.size()));
}

// Unprobed targets need a loop of their own: they were set down without a result, so states may
// not know them.
void MonitoringCore::dropUpStates()
{
    for (const QString &address : states.addresses())
        metricsStore.setUp(address, unknownValue);
    if (unprobed.isEmpty())
        return;
    for (const QString &address : qAsConst(unprobed))
        metricsStore.setUp(address, unknownValue);
    unprobed.clear();
    metricsStore.setUnprobed(0);
}

void MonitoringCore::setRules(const StateRules &rules)
{
    // The rules may change a state only with the next result, which shows it then.
    states.setRules(rules);
}

void MonitoringCore::setAlerting(bool notifyChanges, bool degradedAlerts)
{
    notify = notifyChanges;
    degraded = degradedAlerts;
    gatherer.setDegradedAlerts(degradedAlerts);
}

void MonitoringCore::setLogResults(bool on)
{
    logResults = on;
}

void MonitoringCore::setLogFolder(const QString &folder)
{
    if (folder.isEmpty()) {
        logFile.reset();
        return;
    }
    // An existing log is kept and only given the new folder, so its failed() signal stays
    // connected exactly once.
    if (!logFile) {
        logFile = std::make_unique<ResultLog>();
        connect(logFile.get(), &ResultLog::failed, this, &MonitoringCore::noteLogFailure);
    }
    logFile->setFolder(folder);
}

bool MonitoringCore::listen(const QString &addressPort, QString *error)
{
    // Created on first use and kept by stopListening(), so a later call can listen again with the
    // same object.
    if (!server)
        server = std::make_unique<MetricsServer>(metricsStore);
    return server->listen(addressPort, error);
}

void MonitoringCore::stopListening()
{
    if (server)
        server->stop();
}

int MonitoringCore::listeningPort() const
{
    return server ? server->port() : 0;
}

void MonitoringCore::addNote(const QString &text)
{
    eventLog.addNote(clock(), text);
    emit eventsChanged();
}

void MonitoringCore::setChannelSettings(const QString &settingsPath)
{
    // The old delivery is destroyed before the new one is built, so the two do not work on an
    // outbox at the same time. The callbacks go through the core, so a later setNameSource() or
    // setClock() reaches the channels too.
    channels.reset();
    if (settingsPath.isEmpty())
        return;
    channels = std::make_unique<ChannelDelivery>(
        settingsPath, [this](const QString &address) { return name(address); }, [this] { return clock(); });
    connect(channels.get(), &ChannelDelivery::outcome, this, &MonitoringCore::addNote);
}

void MonitoringCore::setName(const QString &address, const QString &name)
{
    metricsStore.setName(address, name);
}

void MonitoringCore::setNameSource(NameSource source)
{
    nameSource = std::move(source);
}

QString MonitoringCore::name(const QString &address) const
{
    return nameSource ? nameSource(address) : QString();
}

void MonitoringCore::nameTargets()
{
    if (!nameSource)
        return;
    // A renamed row's series carry the new name from now on.
    for (const QString &address : states.addresses())
        metricsStore.setName(address, nameSource(address));
}

void MonitoringCore::setClock(Clock newClock)
{
    clock = std::move(newClock);
}

QString MonitoringCore::label(const QString &address) const
{
    const QString targetName = name(address);
    return targetName.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(targetName, address);
}

void MonitoringCore::scheduleNotification()
{
    const qint64 due = gatherer.nextDueMs();
    if (due < 0)
        return;
    emit notificationPending();
    // An overdue notification gets a wait of 0. One due in 90 minutes waits 60 first, then
    // sendDueNotification() finds nothing to take and schedules the remaining 30. Starting the
    // timer again replaces the wait that was running.
    notificationTimer.start(int(qBound<qint64>(0, due - clock(), hourMs)));
}

void MonitoringCore::sendDueNotification()
{
    if (const auto notification = gatherer.take(clock()))
        emit notificationDue(*notification);
    scheduleNotification();
}

void MonitoringCore::logEvent(const StateEvent &event)
{
    if (!logFile)
        return;
    LogRecord record;
    record.timeMs = event.timeMs;
    record.kind = QStringLiteral("state");
    record.address = event.address;
    record.name = name(event.address);
    record.from = EventLog::csvState(event.from);
    record.to = EventLog::csvState(event.to);
    record.outageMs = event.outageMs;
    record.lostReplies = event.lostReplies;
    logFile->append(std::move(record));
}

void MonitoringCore::logResult(const QString &address, int latency, qint64 timeMs,
                               const Measure &measure)
{
    if (!logFile)
        return;
    LogRecord record;
    record.timeMs = timeMs;
    record.kind = QStringLiteral("result");
    record.address = address;
    record.name = name(address);
    record.latencyMs = latency;
    // Set only for measured microseconds, so that a latency known in whole milliseconds is not
    // logged as if it were finer.
    if (!measure.wholeMs)
        record.latencyMicros = measure.micros;
    logFile->append(std::move(record));
}

// The note goes to the event log alone, not through logFile, so reporting a failed write does not
// cause another write.
void MonitoringCore::noteLogFailure(const QString &message)
{
    const QString summary = QStringLiteral("日志文件写不进去");
    addNote(summary + QStringLiteral("：") + message);
    emit logFailed(summary, message);
}

bool MonitoringCore::load(const QString &path, QTextStream &errors)
{
    if (!run.load(path, errors))
        return false;
    listRunTargets();
    return true;
}

bool MonitoringCore::reload(const QString &path, QTextStream &errors)
{
    if (!run.reload(path, errors))
        return false;
    listRunTargets();
    // Without probing, the new list is enough: the next startProbing() starts its targets.
    if (!probing)
        return true;
    const QStringList missed = run.startAdded(this, [this](PingWorker *started, const QString &target) {
        connectWorker(started, target);
    });
    notProbed(missed);
    return true;
}

void MonitoringCore::listRunTargets()
{
    QStringList addresses;
    QHash<QString, QString> listNames;
    QStringList hostNames;
    for (const ListEntry &entry : run.targets()) {
        addresses.append(entry.address);
        setName(entry.address, entry.name);
        listNames.insert(entry.address, entry.name);
        if (TargetText::kindOf(entry.address) == TargetText::Kind::Name)
            hostNames.append(entry.address);
    }
    // Without a window the list names the targets, in the alerts as well.
    if (!nameSource)
        setNameSource([listNames](const QString &address) { return listNames.value(address); });
    setTargets(addresses);
    resolver.setNames(hostNames);
    // Named before their first lookup ends: visible as not (yet) resolved.
    for (const QString &target : qAsConst(hostNames))
        metricsStore.setAddress(target, resolver.address(target), resolver.isKnown(target));
}

// A worker probes an address; its results are its target's, as written.
void MonitoringCore::connectWorker(PingWorker *worker, const QString &target)
{
    takeMeasuresFrom(target, worker->measures);
    // The address in the signal is ignored because entries, states and series are keyed by the
    // target as written, which may be a host name while the worker probes a numeric address.
    connect(worker, &PingWorker::resultReady, this, [this, target](const QString &, int latency) {
        result(target, latency);
    });
}

// The probes follow a name to its new address. A name that no longer
// resolves stops being probed: it is neither up nor down, and no down alert
// comes of it, only one line in the event log.
void MonitoringCore::addressChanged(const QString &target, const QString &address, const QString &previous)
{
    // value() returns a default entry for an unknown target, with listed false, and does not add
    // one as operator[] would.
    if (!entries.value(target).listed)
        return;
    metricsStore.setAddress(target, address);
    if (address.isEmpty()) {
        addNote(QStringLiteral("%1 无法解析，暂停探测").arg(target));
        states.forget(target);
        metricsStore.setUp(target, unknownValue);
        emit statesChanged();
    } else if (!previous.isEmpty()) {
        // A first resolution has no previous address and leaves no note.
        addNote(QStringLiteral("%1 的地址由 %2 变为 %3").arg(target, previous, address));
    }
    if (!probing)
        return;
    run.retarget(target, this, [this](PingWorker *started, const QString &startedTarget) {
        connectWorker(started, startedTarget);
    });
}

// Probing is marked as started before the workers run, so that track() accepts their first
// results. notProbed() must come last, because probingStarted() clears the previous unprobed list.
void MonitoringCore::startProbing()
{
    stopProbing();
    probingStarted();
    const QStringList missed = run.start(this, [this](PingWorker *started, const QString &target) {
        connectWorker(started, target);
    });
    notProbed(missed);
}

void MonitoringCore::stopProbing()
{
    // When run.stop() returns false, the states, metrics and views are left alone, so
    // startProbing() can call this every time.
    if (run.stop())
        probingStopped();
}

void MonitoringCore::reportUnprobed(QTextStream &errors) const
{
    run.reportUnprobed(errors);
}
