// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELMESSAGE_H
#define ZENTIRO_CHANNELMESSAGE_H

#include "alerts/channels/channelconfig.h"
#include "alerts/stateevent.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

struct Notification;

// One message to a channel: a gathering of changes (or a reminder, or the
// sample of 发送测试) with the words of the desktop notification and each
// target's facts. Kept in the outbox as its JSON until it is sent.
struct ChannelMessage
{
    enum class Event { Alert, Reminder, Test };

    struct Target
    {
        QString address;
        QString name;
        ChannelConfig::Change change = ChannelConfig::Down;
        State state = State::Unknown;
        // When the target came into its state.
        qint64 sinceMs = 0;
        // The latest answer's round trip, -1 without one; lost replies of
        // the latest results in percent, -1 without results.
        int lastRttMs = -1;
        int lossPercent = -1;
        // For a recovery: how long it was down and the replies lost.
        qint64 outageMs = 0;
        int lostReplies = 0;
    };

    // Unique to the message: the receiver's idempotency key.
    QString id;
    Event event = Event::Alert;
    qint64 timeMs = 0;
    QString summary;
    QString body;
    QVector<Target> targets;

    // The changes it tells of (ChannelConfig::Change bits).
    int changes() const;
    // The webhook's body, the command's standard input and the outbox's
    // record (docs/alerts.md).
    QJsonObject toJson() const;
    static bool fromJson(const QJsonObject &json, ChannelMessage *message);

    static QString eventName(Event event);
    static QString stateName(State state);
    static ChannelConfig::Change changeOf(const StateEvent &event);
    // A fresh idempotency key.
    static QString newId();
    // The message 发送测试 sends.
    static ChannelMessage sample(qint64 nowMs);
};

#endif // ZENTIRO_CHANNELMESSAGE_H
