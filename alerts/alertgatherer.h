// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ALERTGATHERER_H
#define ZENTIRO_ALERTGATHERER_H

#include "alerts/stateevent.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

// One notification for the changes gathered in a batch. The counts are of
// targets, each counted once by its latest change in the batch.
struct Notification
{
    QString summary;
    QString body;
    int downCount = 0;
    int upCount = 0;
    int degradedCount = 0;
    // Back from degraded to up.
    int normalCount = 0;
    // The changes told, one a target, in the order the targets first came.
    QVector<StateEvent> events;
};

// Gathers alerting changes into notifications, so that 48 targets going
// silent at once make one. It keeps no timer: the caller adds the events with
// the time and asks for the notification once nextDueMs() has come.
//
// The batch is due quietMs after its latest event, but never later than
// longestWaitMs after its first. A target that changed more than once in a
// batch is told by its latest change (a recovery keeps its outage).
// The summary names the most serious kind of change in the batch (down, then
// recovered, then degraded, then back to normal); the body has a line for
// each other kind, and for a single recovery how long it was down.
class AlertGatherer
{
public:
    using LabelOf = std::function<QString(const QString &address)>;

    static constexpr qint64 quietMs = 2000;
    static constexpr qint64 longestWaitMs = 10000;
    // Labels named in a line before "等".
    static constexpr int labelsNamed = 3;

    explicit AlertGatherer(LabelOf labelOf);

    // Whether changes between up and degraded alert; off by default.
    void setDegradedAlerts(bool on) { degradedAlerts = on; }

    // Events that do not alert (see alerts()) are passed over.
    void add(const StateEvent &event, qint64 nowMs);
    // -1 if nothing is pending.
    qint64 nextDueMs() const;
    // The gathered notification once it is due; the batch starts afresh.
    std::optional<Notification> take(qint64 nowMs);
    // Drops what is pending, e.g. when probing stops.
    void clear();

private:
    enum Kind { Down, Recovered, Degraded, Normal, KindCount };
    static Kind kindOf(const StateEvent &event);
    QString line(Kind kind, const QVector<StateEvent> &events) const;

    LabelOf labelOf;
    bool degradedAlerts = false;
    // Each target's latest event, in the order the targets first came.
    QVector<StateEvent> pending;
    QHash<QString, int> pendingIndex;
    qint64 firstMs = 0;
    qint64 latestMs = 0;
};

#endif // ZENTIRO_ALERTGATHERER_H
