// SPDX-License-Identifier: MIT
#include "history/historytext.h"

#include "alerts/alerttext.h"
#include "history/historystatistics.h"
#include "history/outages.h"
#include "history/samplehistory.h"
#include "text/microstext.h"

#include <QDateTime>

namespace HistoryText {

// Turns statistics and outages into the texts shown for them, as a one-line summary, a tooltip or
// table cells. Each form first checks which figures exist: without samples there is no loss rate,
// without replies no latencies, and jitter has its own test. The tooltip builds on summary(), and
// the number formats are shared by all.
const QString none = QStringLiteral("–");

namespace {
QString percent(double value)
{
    return QString::number(value, 'f', 1) + QLatin1Char('%');
}

QString decimal(double value)
{
    return QString::number(value, 'f', 1);
}

QString clockTime(qint64 timeMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

QString milliseconds(int value)
{
    return QStringLiteral("%1 ms").arg(value);
}

QString milliseconds(double value)
{
    return decimal(value) + QStringLiteral(" ms");
}

QString summary(const LatencyStatistics &statistics)
{
    // Leaving here also keeps the loss percentage from being asked for when nothing was sent.
    if (statistics.sent() == 0)
        return QStringLiteral("无样本");
    QString text = QStringLiteral("丢失 %1/%2（%3）")
                       .arg(statistics.lost())
                       .arg(statistics.sent())
                       .arg(percent(statistics.lossPercent()));
    // When every reply was lost, the loss figures still stand, but there is no minimum, average or
    // maximum to add.
    if (statistics.answered() == 0)
        return text + QStringLiteral("，无应答");
    text += QStringLiteral("，最小/平均/最大 %1/%2/%3 ms")
                .arg(statistics.minimum())
                .arg(decimal(statistics.average()))
                .arg(statistics.maximum());
    if (statistics.hasJitter())
        text += QStringLiteral("，抖动 ") + milliseconds(statistics.jitter());
    return text;
}

QString tooltip(const SampleHistory *history)
{
    // Accepts null for a target without a history; it reads the same as one with nothing sent.
    if (!history || history->sinceStart().sent() == 0)
        return QStringLiteral("暂无样本");
    QString text = QStringLiteral("最近%1次：").arg(HistoryStatistics::recentSamples)
        + summary(HistoryStatistics::lastSamples(*history)) + QLatin1Char('\n')
        + QStringLiteral("自开始：") + summary(history->sinceStart());
    // A round trip measured finer than the table's whole milliseconds.
    const Sample last = history->isEmpty() ? Sample{0, -1} : history->at(history->size() - 1);
    // The placeholder for an empty history has latency -1, so it fails this test just as a lost
    // reply does, and no line is added.
    if (last.latency >= 0 && !last.wholeMs)
        text += QStringLiteral("\n最近一次：") + latencyCaption(last.micros, false);
    return text;
}

QStringList tableHeaders()
{
    return {QStringLiteral("发送"), QStringLiteral("丢失"), QStringLiteral("丢包率"),
            QStringLiteral("最小"), QStringLiteral("平均"), QStringLiteral("最大"),
            QStringLiteral("抖动")};
}

// The order must match tableHeaders(). The counts are shown even when 0, while a figure that
// cannot be computed becomes the dash.
QStringList tableCells(const LatencyStatistics &statistics)
{
    const bool sent = statistics.sent() > 0;
    const bool answered = statistics.answered() > 0;
    // Minimum and maximum are passed on as they are, the average with one decimal; the overloads
    // of milliseconds() choose by type.
    return {QString::number(statistics.sent()),
            QString::number(statistics.lost()),
            sent ? percent(statistics.lossPercent()) : none,
            answered ? milliseconds(statistics.minimum()) : none,
            answered ? milliseconds(statistics.average()) : none,
            answered ? milliseconds(statistics.maximum()) : none,
            statistics.hasJitter() ? milliseconds(statistics.jitter()) : none};
}

QStringList outageHeaders()
{
    return {QStringLiteral("开始"), QStringLiteral("结束"), QStringLiteral("时长"), QStringLiteral("丢失回复")};
}

// The order must match outageHeaders(). nowMs goes into the length, so the cells of an outage
// still going on have to be made afresh as time passes.
QStringList outageCells(const Outage &outage, qint64 nowMs)
{
    return {clockTime(outage.startMs),
            outage.ongoing() ? QStringLiteral("仍在中断") : clockTime(outage.endMs),
            AlertText::duration(outage.lengthMs(nowMs)), QString::number(outage.lostReplies)};
}

} // namespace HistoryText
