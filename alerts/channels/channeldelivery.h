// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELDELIVERY_H
#define ZENTIRO_CHANNELDELIVERY_H

#include "alerts/alertgatherer.h"
#include "alerts/channels/channelconfig.h"
#include "alerts/channels/channelmessage.h"
#include "alerts/channels/channelsend.h"
#include "alerts/channels/downreminders.h"
#include "alerts/channels/outbox.h"
#include "alerts/stateevent.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class ChannelSender;
class OutboxWriter;

// Alerts to the channels of a settings file: the changes are gathered as
// the desktop's notifications are (one message a gathering), each channel
// gets those of the changes it carries, through the outbox, from a thread
// of its own. A failed send is tried again, later each time, until it is
// delivered or retryForMs has passed. Each outcome is told by outcome(),
// with no secret in it. Channels are read from the file at each gathering,
// so that a change in the preferences counts from the next message on.
class ChannelDelivery : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;
    using NameOf = std::function<QString(const QString &address)>;

    static constexpr qint64 firstRetryMs = 5 * 1000;
    static constexpr qint64 longestRetryMs = 5 * 60 * 1000;
    static constexpr qint64 retryForMs = 6 * 3600 * 1000;
    // Reminders are looked for this many times a minute.
    static constexpr int reminderChecks = 4;
    // The results a target's loss is counted over.
    static constexpr int lossWindow = 20;

    ChannelDelivery(const QString &settingsPath, NameOf nameOf, Clock clock, QObject *parent = nullptr);
    ~ChannelDelivery() override;

    // A result of a probed target and the changes of state it made.
    void track(const QString &address, int latency, const QVector<StateEvent> &changes, qint64 nowMs);
    // Tests wait less.
    void setRetry(qint64 firstMs, qint64 forMs);
    void setReminderMinute(qint64 ms);
    int pendingCount() const { return int(outbox.entries.size()); }

signals:
    // A line for the event log.
    void outcome(const QString &text);

private:
    struct Recent
    {
        quint32 lost = 0; // the latest results' losses, the newest in bit 0
        int count = 0;
        int lastRttMs = -1;
    };

    void gatheringDue();
    void remind();
    ChannelMessage reminder(const QVector<StateEvent> &down) const;
    void add(const ChannelConfig &channel, const ChannelMessage &message);
    void enqueue(const Notification &notification);
    ChannelMessage messageFor(const Notification &notification, int changes) const;
    ChannelMessage::Target target(const StateEvent &event) const;
    void dispatch();
    void sent(const QString &channelId, ChannelSend::Result result, const QString &text);
    void schedule();
    void save();
    ChannelSender *sender(const QString &channelId);
    QString channelName(const QString &channelId) const;
    QString label(const QString &address) const;

    QString settingsPath;
    NameOf nameOf;
    Clock clock;
    qint64 retryFirstMs = firstRetryMs;
    qint64 retryLimitMs = retryForMs;
    AlertGatherer gatherer;
    QTimer gatherTimer;
    QTimer retryTimer;
    QTimer reminderTimer;
    qint64 minuteMs = 60 * 1000;
    DownReminders reminders;
    Outbox outbox;
    std::unique_ptr<OutboxWriter> writer;
    bool saveFailureTold = false;
    QHash<QString, Recent> recent;
    // The message each busy channel is sending, by channel.
    QHash<QString, QString> sending;
    QHash<QString, QString> names;
    std::atomic<bool> abort{false};
    QHash<QString, ChannelSender *> senders;
};

#endif // ZENTIRO_CHANNELDELIVERY_H
