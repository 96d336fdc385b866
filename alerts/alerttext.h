// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_ALERTTEXT_H
#define ZENTIRO_ALERTTEXT_H

#include "alerts/targetstate.h"

#include <QString>

// The alerts' words as the window shows them, in Chinese like the rest of it.
namespace AlertText {

// "未知", "正常", "丢包/延迟高", "中断".
QString stateName(State state);

// "45 秒", "1 分 5 秒", "2 小时 3 分", rounded to the nearest second.
QString duration(qint64 ms);

} // namespace AlertText

#endif // ZENTIRO_ALERTTEXT_H
