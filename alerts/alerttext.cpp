// SPDX-License-Identifier: MIT
#include "alerts/alerttext.h"

namespace AlertText {

// Puts states and lengths of time into the Chinese words shown to the user.
QString stateName(State state)
{
    switch (state) {
    case State::Up:
        return QStringLiteral("正常");
    case State::Degraded:
        return QStringLiteral("丢包/延迟高");
    case State::Down:
        return QStringLiteral("中断");
    case State::Unknown:
        break;
    }
    return QStringLiteral("未知");
}

QString duration(qint64 ms)
{
    constexpr qint64 minute = 60;
    constexpr qint64 hour = 60 * minute;
    // Rounding comes before the unit is chosen: 59,499 ms is "59 秒", but 59,500 ms is "1 分 0 秒".
    // Zero and negative times give "0 秒".
    const qint64 seconds = ms > 0 ? (ms + 500) / 1000 : 0;
    if (seconds < minute)
        return QStringLiteral("%1 秒").arg(seconds);
    if (seconds < hour)
        return QStringLiteral("%1 分 %2 秒").arg(seconds / minute).arg(seconds % minute);
    return QStringLiteral("%1 小时 %2 分").arg(seconds / hour).arg(seconds % hour / minute);
}

} // namespace AlertText
