// SPDX-License-Identifier: MIT
#include "alerts/channels/channelmessage.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

#include <array>
#include <utility>

namespace {
// Builds messages and turns them into JSON and back. toJson() and fromJson() have to agree on
// every key, since a message waiting in the outbox is restored from what toJson() wrote. The name
// tables serve both directions: an event without a row here is written with an empty name, and
// fromJson() then rejects the message. Times are written twice, as text for the receiver and as
// milliseconds, and only the milliseconds are read back.
const std::array<std::pair<ChannelMessage::Event, const char *>, 3> eventNames{{
    {ChannelMessage::Event::Alert, "alert"},
    {ChannelMessage::Event::Reminder, "reminder"},
    {ChannelMessage::Event::Test, "test"},
}};

// A state without a row is written as an empty name and read back as Unknown.
const std::array<std::pair<State, const char *>, 4> stateNames{{
    {State::Unknown, "unknown"},
    {State::Up, "up"},
    {State::Degraded, "degraded"},
    {State::Down, "down"},
}};

constexpr int sampleRttMs = 12;
constexpr qint64 sampleDownMs = 90 * 1000;

// UTC with milliseconds, whatever the machine's time zone: 0 gives 1970-01-01T00:00:00.000Z.
QString isoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Negative stands for "not known" and becomes null, so a receiver can't take -1 for a measurement;
// 0 stays 0. Reading the null back with a default of -1 restores the value.
QJsonValue numberOrNull(int value)
{
    return value < 0 ? QJsonValue() : QJsonValue(value);
}

QJsonObject targetJson(const ChannelMessage::Target &target)
{
    QJsonObject json{
        {QStringLiteral("address"), target.address},
        {QStringLiteral("name"), target.name},
        {QStringLiteral("change"), ChannelConfig::changeName(target.change)},
        {QStringLiteral("state"), ChannelMessage::stateName(target.state)},
        {QStringLiteral("since"), isoTime(target.sinceMs)},
        {QStringLiteral("sinceMs"), target.sinceMs},
        {QStringLiteral("lastRttMs"), numberOrNull(target.lastRttMs)},
        {QStringLiteral("lossPercent"), numberOrNull(target.lossPercent)},
    };
    // Only a recovery has an outage to tell of. For other changes the keys are absent, and
    // targetFromJson() reads them as 0, the fields' own default.
    if (target.change == ChannelConfig::Up) {
        json.insert(QStringLiteral("outageMs"), target.outageMs);
        json.insert(QStringLiteral("lostReplies"), target.lostReplies);
    }
    return json;
}

// Fills the target as far as it can and returns false when the address is empty or the change is
// unknown. Other missing values fall back to defaults and are no error.
bool targetFromJson(const QJsonObject &json, ChannelMessage::Target *target)
{
    target->address = json.value(QStringLiteral("address")).toString();
    target->name = json.value(QStringLiteral("name")).toString();
    const QString state = json.value(QStringLiteral("state")).toString();
    // A name not in the table leaves the state as it was, Unknown in the fresh target that
    // fromJson() passes.
    for (const auto &known : stateNames) {
        if (state == QLatin1String(known.second))
            target->state = known.first;
    }
    // JSON numbers are read as doubles, which hold whole milliseconds exactly up to 2^53, far
    // beyond present dates.
    target->sinceMs = qint64(json.value(QStringLiteral("sinceMs")).toDouble());
    target->lastRttMs = json.value(QStringLiteral("lastRttMs")).toInt(-1);
    target->lossPercent = json.value(QStringLiteral("lossPercent")).toInt(-1);
    target->outageMs = qint64(json.value(QStringLiteral("outageMs")).toDouble());
    target->lostReplies = json.value(QStringLiteral("lostReplies")).toInt();
    return !target->address.isEmpty()
        && ChannelConfig::changeFromName(json.value(QStringLiteral("change")).toString(), &target->change);
}
} // namespace

int ChannelMessage::changes() const
{
    // Several targets with the same change count once: two Down and one Up give 0x3. Without
    // targets the mask is 0.
    int mask = 0;
    for (const Target &target : targets)
        mask |= target.change;
    return mask;
}

QString ChannelMessage::eventName(Event event)
{
    for (const auto &known : eventNames) {
        if (known.first == event)
            return QLatin1String(known.second);
    }
    return QString();
}

QString ChannelMessage::stateName(State state)
{
    for (const auto &known : stateNames) {
        if (known.first == state)
            return QLatin1String(known.second);
    }
    return QString();
}

// The order of the tests decides: leaving Down is a recovery even when the target comes back
// degraded, so Down to Degraded is Up and not Degraded. Whatever is left and doesn't end in
// Degraded is Normal, also a start from Unknown, so callers sort out beforehand the events that
// aren't worth an alert.
ChannelConfig::Change ChannelMessage::changeOf(const StateEvent &event)
{
    if (event.to == State::Down)
        return ChannelConfig::Down;
    if (event.from == State::Down)
        return ChannelConfig::Up;
    return event.to == State::Degraded ? ChannelConfig::Degraded : ChannelConfig::Normal;
}

QString ChannelMessage::newId()
{
    // A random UUID, 36 characters with its hyphens. It is made once for each message and kept
    // through the outbox, so all attempts carry the same key.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject ChannelMessage::toJson() const
{
    QJsonArray list;
    for (const Target &target : targets)
        list.append(targetJson(target));
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("event"), eventName(event)},
        {QStringLiteral("time"), isoTime(timeMs)},
        {QStringLiteral("timeMs"), timeMs},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("body"), body},
        {QStringLiteral("targets"), list},
    };
}

// Returns false for an unknown event, an empty id or any target that can't be read. The message
// may be partly filled by then, so callers should use it only after true.
bool ChannelMessage::fromJson(const QJsonObject &json, ChannelMessage *message)
{
    message->id = json.value(QStringLiteral("id")).toString();
    const QString event = json.value(QStringLiteral("event")).toString();
    bool known = false;
    for (const auto &name : eventNames) {
        if (event == QLatin1String(name.second)) {
            message->event = name.first;
            known = true;
        }
    }
    message->timeMs = qint64(json.value(QStringLiteral("timeMs")).toDouble());
    message->summary = json.value(QStringLiteral("summary")).toString();
    message->body = json.value(QStringLiteral("body")).toString();
    // The caller's object may already hold targets; without this the loop would add to them.
    message->targets.clear();
    for (const QJsonValue &value : json.value(QStringLiteral("targets")).toArray()) {
        Target target;
        // One unreadable target rejects the whole message, so that none is sent with a target
        // silently left out.
        if (!targetFromJson(value.toObject(), &target))
            return false;
        message->targets.append(target);
    }
    return known && !message->id.isEmpty();
}

// Looks like a real alert so that a receiver can be tried with every usual field: one target, down
// for 90 seconds, all recent replies lost, last answer 12 ms. Event::Test and the wording tell it
// apart. The address is from a range reserved for documentation, so it names no real device.
ChannelMessage ChannelMessage::sample(qint64 nowMs)
{
    ChannelMessage message;
    message.id = newId();
    message.event = Event::Test;
    message.timeMs = nowMs;
    message.summary = QStringLiteral("测试消息：目标中断：示例设备 (192.0.2.1)");
    message.body = QStringLiteral("这是 Zentiro 发送的测试消息，设备并未中断。");
    Target target;
    target.address = QStringLiteral("192.0.2.1");
    target.name = QStringLiteral("示例设备");
    target.change = ChannelConfig::Down;
    target.state = State::Down;
    target.sinceMs = nowMs - sampleDownMs;
    target.lastRttMs = sampleRttMs;
    target.lossPercent = 100;
    message.targets.append(target);
    return message;
}
