// SPDX-License-Identifier: MIT
#include "alerts/alertgatherer.h"

#include "alerts/alerttext.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <utility>

namespace {
// The line's title for one target and for several, by kind.
const std::array<std::pair<const char *, const char *>, 4> titles{{
    {"目标中断：", "%1 个目标中断："},
    {"目标恢复：", "%1 个目标恢复："},
    {"目标丢包/延迟高：", "%1 个目标丢包/延迟高："},
    {"目标恢复正常：", "%1 个目标恢复正常："},
}};

// An outage of 65,000 ms with 13 lost replies gives "中断了 1 分 5 秒，丢失 13 个回复".
QString recoveryDetail(const StateEvent &event)
{
    return QStringLiteral("中断了 %1，丢失 %2 个回复")
        .arg(AlertText::duration(event.outageMs))
        .arg(event.lostReplies);
}
} // namespace

AlertGatherer::AlertGatherer(LabelOf labelOf)
    : labelOf(std::move(labelOf))
{
}

void AlertGatherer::add(const StateEvent &event, qint64 nowMs)
{
    if (!alerts(event, degradedAlerts))
        return;
    // Only the first event of a batch sets firstMs, which fixes the longest wait; each later one,
    // even a repeat for the same target, moves latestMs.
    if (pending.isEmpty())
        firstMs = nowMs;
    latestMs = nowMs;
    const auto found = pendingIndex.constFind(event.address);
    if (found != pendingIndex.cend()) {
        // The newer event takes the old one's place, so the order stays. A target that drops and
        // returns within a batch is told only as recovered.
        pending[found.value()] = event;
        return;
    }
    pendingIndex.insert(event.address, int(pending.size()));
    pending.append(event);
}

qint64 AlertGatherer::nextDueMs() const
{
    if (pending.isEmpty())
        return -1;
    // With the first event at 1000 and the latest at 1500 this is 3500; with the latest at 10500
    // the limit of 11000 wins over 12500.
    return std::min(latestMs + quietMs, firstMs + longestWaitMs);
}

void AlertGatherer::clear()
{
    // Both go together, as the index holds positions in pending.
    pending.clear();
    pendingIndex.clear();
}

AlertGatherer::Kind AlertGatherer::kindOf(const StateEvent &event)
{
    if (event.to == State::Down)
        return Down;
    // Tested before Degraded, so a change from down to degraded counts as a recovery.
    if (event.from == State::Down)
        return Recovered;
    return event.to == State::Degraded ? Degraded : Normal;
}

std::optional<Notification> AlertGatherer::take(qint64 nowMs)
{
    const qint64 dueMs = nextDueMs();
    if (dueMs < 0 || nowMs < dueMs)
        return std::nullopt;

    std::array<QVector<StateEvent>, KindCount> byKind;
    for (const StateEvent &event : std::as_const(pending))
        byKind[kindOf(event)].append(event);
    Notification notification;
    // Copied before clear() empties the batch.
    notification.events = pending;
    clear();

    notification.downCount = int(byKind[Down].size());
    notification.upCount = int(byKind[Recovered].size());
    notification.degradedCount = int(byKind[Degraded].size());
    notification.normalCount = int(byKind[Normal].size());

    QStringList body;
    // Runs in the enum's order, most serious first: the first kind present becomes the summary and
    // later ones become body lines.
    for (int kind = Down; kind < KindCount; ++kind) {
        const QVector<StateEvent> &events = byKind[kind];
        if (events.isEmpty())
            continue;
        const bool single = events.size() == 1;
        const bool detailed = kind == Recovered && single;
        if (notification.summary.isEmpty()) {
            notification.summary = line(Kind(kind), events);
            if (detailed)
                body.append(recoveryDetail(events.first()));
        } else {
            body.append(line(Kind(kind), events)
                        + (detailed ? QStringLiteral("，") + recoveryDetail(events.first())
                                    : QString()));
        }
    }
    notification.body = body.join(QLatin1Char('\n'));
    return notification;
}

QString AlertGatherer::line(Kind kind, const QVector<StateEvent> &events) const
{
    // The titles are looked up by Kind, so their order must match the enum.
    const auto &title = titles[std::size_t(kind)];
    if (events.size() == 1)
        return QString::fromUtf8(title.first) + labelOf(events.first().address);
    QStringList labels;
    for (int index = 0; index < std::min(int(events.size()), labelsNamed); ++index)
        labels.append(labelOf(events.at(index).address));
    // Five targets down give "5 个目标中断：A、B、C等". The count is filled in before the labels are added,
    // so a "%1" in a label stays as it is.
    return QString::fromUtf8(title.second).arg(int(events.size())) + labels.join(QStringLiteral("、"))
        + (events.size() > labelsNamed ? QStringLiteral("等") : QString());
}
