// SPDX-License-Identifier: MIT
#include "alerts/channels/channeldelivery.h"

#include "alerts/alerttext.h"
#include "alerts/channels/channelsender.h"
#include "alerts/channels/channelstore.h"
#include "alerts/channels/outboxwriter.h"
#include "alerts/channels/curltransfer.h"

#include <algorithm>
#include <utility>

namespace {
// Turns changes of state into messages for the channels and keeps each until it is delivered,
// refused or given up. track() records every result and hands the changes to the gatherer; when a
// gathering is due, enqueue() appends one outbox entry for each channel that carries something in
// it, and remind() adds entries the same way. dispatch() starts what is due, with at most one send
// at a time for a channel, and sent() settles the result and calls dispatch() again. These steps
// share outbox.entries and sending, so a change to the entries is followed by save(), and a pass
// of dispatch() ends by arming the retry timer.
constexpr qint64 longestTimerMs = 3600 * 1000;
constexpr int percent = 100;

// Counts the set bits among the count newest results, bit 0 first, and rounds down: 3 lost of 20
// gives 15, 1 lost of 3 gives 33. Without results it gives -1, which the message's JSON writes as
// null.
int lossPercent(quint32 lost, int count)
{
    if (count == 0)
        return -1;
    int losses = 0;
    for (int bit = 0; bit < count; ++bit)
        losses += (lost >> bit) & 1U;
    return losses * percent / count;
}

// Down, a recovery, degraded and back to normal: whatever a channel may carry.
bool carried(const StateEvent &event)
{
    return alerts(event, true);
}
} // namespace

ChannelDelivery::ChannelDelivery(const QString &settingsPath, NameOf nameOf, Clock clock, QObject *parent)
    : QObject(parent)
    , settingsPath(settingsPath)
    , nameOf(std::move(nameOf))
    , clock(std::move(clock))
    , gatherer([this](const QString &address) { return label(address); })
    , outbox(Outbox::pathBeside(settingsPath))
    , writer(std::make_unique<OutboxWriter>(outbox.path()))
{
    // Done before any sender exists; senders are only made later, by sender(), when a first
    // message goes out.
    CurlTransfer::initialise();
    gatherer.setDegradedAlerts(true);
    gatherTimer.setSingleShot(true);
    retryTimer.setSingleShot(true);
    connect(&gatherTimer, &QTimer::timeout, this, &ChannelDelivery::gatheringDue);
    connect(&retryTimer, &QTimer::timeout, this, &ChannelDelivery::dispatch);
    connect(&reminderTimer, &QTimer::timeout, this, &ChannelDelivery::remind);
    connect(writer.get(), &OutboxWriter::failed, this, [this](const QString &error) {
        // Told once; the messages are still sent from memory.
        if (!saveFailureTold)
            emit outcome(error);
        // Not reset anywhere, so one failure is told in the life of this object, however many
        // writes fail after it.
        saveFailureTold = true;
    });
    reminderTimer.start(int(minuteMs / reminderChecks));
    QString error;
    // Emitted from the event loop, because nobody can have connected to outcome() while the
    // constructor still runs.
    if (!outbox.load(&error))
        QTimer::singleShot(0, this, [this, error] { emit outcome(error); });
    // Left over from the last run: tried again at once, as soon as the
    // caller has heard of it.
    const qint64 nowMs = this->clock();
    // Brings waits that lie ahead forward to now and leaves overdue ones alone. firstMs stays as
    // loaded, since sent() measures the retry limit from it. The time was read through this->clock
    // because the parameter of the same name has been moved from.
    for (Outbox::Entry &entry : outbox.entries)
        entry.nextMs = std::min(entry.nextMs, nowMs);
    if (!outbox.entries.isEmpty())
        QTimer::singleShot(0, this, &ChannelDelivery::dispatch);
}

ChannelDelivery::~ChannelDelivery()
{
    // A send under way is cut short; its message stays in the outbox, which
    // the writer writes before it goes.
    abort = true;
    // The senders are made without a parent, so they are deleted here. The flag is set first, so
    // that a transfer under way can end instead of holding up the deletion.
    qDeleteAll(senders);
    writer.reset();
}

void ChannelDelivery::setRetry(qint64 firstMs, qint64 forMs)
{
    retryFirstMs = firstMs;
    retryLimitMs = forMs;
}

void ChannelDelivery::setReminderMinute(qint64 ms)
{
    minuteMs = ms;
    // At least 1 ms: a minute of 3 ms would divide to 0, and a QTimer with interval 0 fires on
    // every pass of the event loop.
    reminderTimer.start(int(std::max<qint64>(1, minuteMs / reminderChecks)));
}

// nowMs has to come from the same time base as clock(), since the gatherer's due time is built
// from the one and compared with the other.
void ChannelDelivery::track(const QString &address, int latency, const QVector<StateEvent> &changes, qint64 nowMs)
{
    Recent &facts = recent[address];
    facts.lost = (facts.lost << 1) | (latency < 0 ? 1U : 0U);
    // Keeps the lowest 20 bits, so the oldest result drops out as a new one is shifted in; count
    // stops at 20 to match.
    facts.lost &= (1U << lossWindow) - 1;
    facts.count = std::min(facts.count + 1, lossWindow);
    // A lost reply leaves the last round trip standing, so a message about a target that is down
    // can still tell how fast it last answered.
    if (latency >= 0)
        facts.lastRttMs = latency;
    reminders.track(address, changes, nowMs);
    bool added = false;
    for (const StateEvent &event : changes) {
        if (!carried(event))
            continue;
        gatherer.add(event, nowMs);
        added = true;
    }
    // Set anew after each addition, as a new change may move the due time. The clamp keeps the
    // wait from being negative and within an hour, so it fits the timer's int.
    if (added)
        gatherTimer.start(int(std::clamp<qint64>(gatherer.nextDueMs() - clock(), 0, longestTimerMs)));
}

void ChannelDelivery::gatheringDue()
{
    // Nothing may be ready yet if the timer was cut to its longest wait; the timer is then simply
    // set again below. A negative due time means nothing is being gathered.
    const auto notification = gatherer.take(clock());
    if (notification)
        enqueue(*notification);
    const qint64 due = gatherer.nextDueMs();
    if (due >= 0)
        gatherTimer.start(int(std::clamp<qint64>(due - clock(), 0, longestTimerMs)));
}

void ChannelDelivery::enqueue(const Notification &notification)
{
    // The union of all changes in the gathering, to pass over channels that carry none of them.
    // Down with Normal makes 0x9; a channel set to Down and Up (0x3) shares 0x1 and gets a
    // message, one set to Up alone gets none.
    int changes = 0;
    for (const StateEvent &event : notification.events)
        changes |= ChannelMessage::changeOf(event);
    const qint64 nowMs = clock();
    bool added = false;
    for (const ChannelConfig &channel : ChannelStore::load(settingsPath)) {
        // Noted before the test for enabled, so that disabled channels can be named in later
        // outcomes too.
        names.insert(channel.id, channel.name);
        if (!channel.enabled || (channel.changes & changes) == 0)
            continue;
        add(channel, messageFor(notification, channel.changes));
        // An alert of a target going down counts as telling the channel, so that its first
        // reminder is measured from this alert.
        if (changes & channel.changes & ChannelConfig::Down)
            reminders.told(channel.id, nowMs);
        added = true;
    }
    if (!added)
        return;
    save();
    dispatch();
}

void ChannelDelivery::add(const ChannelConfig &channel, const ChannelMessage &message)
{
    Outbox::Entry entry;
    // The entry holds the channel's id and not its settings; dispatch() looks these up afresh for
    // each attempt, so a corrected address or password also serves messages already waiting.
    entry.channelId = channel.id;
    entry.message = message;
    entry.firstMs = clock();
    entry.nextMs = entry.firstMs;
    outbox.entries.append(entry);
}

void ChannelDelivery::remind()
{
    const qint64 nowMs = clock();
    const QVector<StateEvent> down = reminders.down(nowMs);
    // Not before the alert of changes still being gathered.
    if (down.isEmpty() || gatherer.nextDueMs() >= 0)
        return;
    bool added = false;
    for (const ChannelConfig &channel : ChannelStore::load(settingsPath)) {
        names.insert(channel.id, channel.name);
        if (!channel.enabled || channel.reminderMinutes <= 0 || !channel.carries(ChannelConfig::Down))
            continue;
        // The interval is counted in minutes of minuteMs: 30 minutes are 1,800,000 ms by default,
        // and less when setReminderMinute() has shortened the minute.
        if (!reminders.due(channel.id, channel.reminderMinutes * minuteMs, nowMs))
            continue;
        add(channel, reminder(down));
        added = true;
    }
    if (!added)
        return;
    save();
    dispatch();
}

// "3 个目标仍然中断：…等", the targets as they went down.
ChannelMessage ChannelDelivery::reminder(const QVector<StateEvent> &down) const
{
    // Expects at least one event, as labels.first() is used below; remind() returns early on an
    // empty list. Every target is listed in full, but only the first labelsNamed appear in the
    // summary, which then ends in "等".
    ChannelMessage message;
    message.id = ChannelMessage::newId();
    message.event = ChannelMessage::Event::Reminder;
    message.timeMs = clock();
    QStringList labels;
    for (const StateEvent &event : down) {
        message.targets.append(target(event));
        if (labels.size() < AlertGatherer::labelsNamed)
            labels.append(label(event.address));
    }
    const QString more = down.size() > AlertGatherer::labelsNamed ? QStringLiteral("等") : QString();
    message.summary = down.size() == 1 ? QStringLiteral("目标仍然中断：") + labels.first()
                                       : QStringLiteral("%1 个目标仍然中断：").arg(down.size())
                                             + labels.join(QStringLiteral("、")) + more;
    return message;
}

// The notification's changes that the channel carries, told as the desktop
// would tell them alone.
ChannelMessage ChannelDelivery::messageFor(const Notification &notification, int changes) const
{
    ChannelMessage message;
    message.id = ChannelMessage::newId();
    message.timeMs = clock();
    // A gatherer of its own words the subset, so a channel that carries only part of the changes
    // is not told of the others in the summary or the body.
    AlertGatherer subset([this](const QString &address) { return label(address); });
    subset.setDegradedAlerts(true);
    for (const StateEvent &event : notification.events) {
        if (changes & ChannelMessage::changeOf(event)) {
            subset.add(event, 0);
            message.targets.append(target(event));
        }
    }
    // The subset runs on a time of its own: its events went in at 0 and are taken at the longest
    // wait, so nothing is held back for more changes.
    const auto told = subset.take(AlertGatherer::longestWaitMs);
    if (told) {
        message.summary = told->summary;
        message.body = told->body;
    }
    return message;
}

ChannelMessage::Target ChannelDelivery::target(const StateEvent &event) const
{
    ChannelMessage::Target target;
    target.address = event.address;
    target.name = nameOf(event.address);
    target.change = ChannelMessage::changeOf(event);
    target.state = event.to;
    target.sinceMs = event.timeMs;
    target.outageMs = event.outageMs;
    target.lostReplies = event.lostReplies;
    // The facts are those at the time the message is built, after the gathering, not those at the
    // moment of the change. An address without results keeps -1 for both.
    const auto facts = recent.constFind(event.address);
    if (facts != recent.constEnd()) {
        target.lastRttMs = facts->lastRttMs;
        target.lossPercent = lossPercent(facts->lost, facts->count);
    }
    return target;
}

QString ChannelDelivery::label(const QString &address) const
{
    const QString name = nameOf(address);
    return name.isEmpty() ? address : QStringLiteral("%1 (%2)").arg(name, address);
}

void ChannelDelivery::dispatch()
{
    const qint64 nowMs = clock();
    QHash<QString, ChannelConfig> channels;
    for (const ChannelConfig &channel : ChannelStore::load(settingsPath)) {
        channels.insert(channel.id, channel);
        names.insert(channel.id, channel.name);
    }
    bool dropped = false;
    for (int i = 0; i < outbox.entries.size(); ++i) {
        const Outbox::Entry &entry = outbox.entries.at(i);
        // The wait belongs to the entry, not the channel: while one message waits for its retry, a
        // newer one for the same channel may go ahead of it.
        if (sending.contains(entry.channelId) || entry.nextMs > nowMs)
            continue;
        const auto channel = channels.constFind(entry.channelId);
        if (channel == channels.constEnd() || !channel->enabled) {
            emit outcome(QStringLiteral("渠道“%1”已删除或停用，一条消息不再发送").arg(channelName(entry.channelId)));
            // Steps back so that the entry that moved into this place is looked at next. The
            // reference to the entry is invalid from here on.
            outbox.entries.remove(i--);
            dropped = true;
            continue;
        }
        // Marks the channel busy before the send starts; sent() takes the mark away again, and
        // finds the entry by this message id because positions may have shifted meanwhile.
        sending.insert(entry.channelId, entry.message.id);
        sender(entry.channelId)->send(*channel, entry.message);
    }
    if (dropped)
        save();
    schedule();
}

void ChannelDelivery::sent(const QString &channelId, ChannelSend::Result result, const QString &text)
{
    const QString messageId = sending.take(channelId);
    const auto found = std::find_if(outbox.entries.begin(), outbox.entries.end(),
                                    [&messageId](const Outbox::Entry &entry) { return entry.message.id == messageId; });
    if (found == outbox.entries.end())
        return;
    const QString name = channelName(channelId);
    const qint64 nowMs = clock();
    ++found->attempts;
    if (result == ChannelSend::Result::Delivered) {
        emit outcome(QStringLiteral("渠道“%1”已送达：%2").arg(name, found->message.summary));
        outbox.entries.erase(found);
    } else if (result == ChannelSend::Result::Failed) {
        // Failed means that trying again would not help, so the message goes at the first such
        // answer. The entry is erased after the outcome is emitted in each branch, as found is no
        // longer valid then.
        emit outcome(QStringLiteral("渠道“%1”发送失败，不再重试：%2").arg(name, text));
        outbox.entries.erase(found);
    } else if (nowMs - found->firstMs >= retryLimitMs) {
        emit outcome(QStringLiteral("渠道“%1”发送失败，已放弃：%2").arg(name, text));
        outbox.entries.erase(found);
    } else {
        // With the default 5 s the waits are 5, 10, 20, 40, 80 and 160 s, then 300 s each time, as
        // 320 s is over the cap. At most 16 doublings keep the shift within range; the inner max
        // keeps a first wait longer than the cap from being cut.
        const int doublings = std::min(found->attempts - 1, 16);
        const qint64 waitMs = std::min(retryFirstMs << doublings, std::max(retryFirstMs, longestRetryMs));
        found->nextMs = nowMs + waitMs;
        emit outcome(QStringLiteral("渠道“%1”发送失败（第 %2 次），%3 后重试：%4")
                         .arg(name)
                         .arg(found->attempts)
                         .arg(AlertText::duration(waitMs), text));
    }
    save();
    dispatch();
}

void ChannelDelivery::schedule()
{
    qint64 next = -1;
    for (const Outbox::Entry &entry : qAsConst(outbox.entries)) {
        // Busy channels are left out: their entry is already due and would fire the timer at once,
        // again and again. sent() calls dispatch() when they are free.
        if (!sending.contains(entry.channelId) && (next < 0 || entry.nextMs < next))
            next = entry.nextMs;
    }
    if (next < 0) {
        retryTimer.stop();
        return;
    }
    retryTimer.start(int(std::clamp<qint64>(next - clock(), 0, longestTimerMs)));
}

void ChannelDelivery::save()
{
    writer->write(outbox.entries);
}

ChannelSender *ChannelDelivery::sender(const QString &channelId)
{
    // A reference into the hash: a missing id gets a null entry, which the assignment below fills,
    // so each channel keeps one sender for all its messages.
    ChannelSender *&found = senders[channelId];
    if (!found) {
        found = new ChannelSender(abort);
        // With this as the context the lambda runs in this object's thread, even when the signal
        // comes from another one, so sent() can change the entries without a lock.
        connect(found, &ChannelSender::finished, this,
                [this, channelId](ChannelSend::Result result, const QString &text) { sent(channelId, result, text); });
    }
    return found;
}

QString ChannelDelivery::channelName(const QString &channelId) const
{
    // Falls back to the id when no settings read in this run held the channel, as with a message
    // left over for a channel deleted since.
    const QString name = names.value(channelId);
    return name.isEmpty() ? channelId : name;
}
