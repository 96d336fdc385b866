// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_DOWNREMINDERS_H
#define ZENTIRO_DOWNREMINDERS_H

#include "alerts/stateevent.h"

#include <QHash>
#include <QString>
#include <QVector>

// Which targets are down now, and when each channel that wants reminders
// is due one: every so often while any target stays down, counted from the
// channel's latest message about a target going down. A target that no
// longer gets results (probing stopped, the row went) counts as down no
// more.
class DownReminders
{
public:
    // How long a down target may go without a result before it is left out.
    static constexpr qint64 staleMs = 60 * 1000;

    // A result of the address at nowMs, with the changes it made.
    void track(const QString &address, const QVector<StateEvent> &changes, qint64 nowMs);
    // The down targets that still get results, by the time they went down.
    QVector<StateEvent> down(qint64 nowMs) const;
    // The channel told of a target going down at nowMs.
    void told(const QString &channelId, qint64 nowMs);
    // Whether the channel is due a reminder every intervalMs; when it is,
    // the next is due intervalMs later.
    bool due(const QString &channelId, qint64 intervalMs, qint64 nowMs);

private:
    struct Down
    {
        StateEvent event;
        qint64 lastResultMs = 0;
    };

    QHash<QString, Down> targets;
    QHash<QString, qint64> lastTold;
};

#endif // ZENTIRO_DOWNREMINDERS_H
