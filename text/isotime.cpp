// SPDX-License-Identifier: MIT
#include "text/isotime.h"

#include <QDateTime>

QString isoLocalTime(qint64 timeMs, IsoPrecision precision)
{
    // At its offset from UTC, so that the text carries the offset.
    const int offset = QDateTime::fromMSecsSinceEpoch(timeMs).offsetFromUtc();
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::OffsetFromUTC, offset)
        .toString(precision == IsoPrecision::Milliseconds ? Qt::ISODateWithMs : Qt::ISODate);
}
