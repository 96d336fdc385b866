// SPDX-License-Identifier: MIT
#include "text/microstext.h"

namespace {
constexpr qint64 microsPerMs = 1000;
// Below these the views give two and one decimals: a LAN's round trips
// of a tenth of a millisecond should not read "0 ms".
constexpr qint64 twoDecimalsBelow = 10 * microsPerMs;
constexpr qint64 oneDecimalBelow = 100 * microsPerMs;
} // namespace

QString millisecondsFromMicros(qint64 micros)
{
    QString text = QString::number(micros / microsPerMs);
    const qint64 fraction = micros % microsPerMs;
    if (fraction != 0)
        text += QStringLiteral(".%1").arg(fraction, 3, 10, QLatin1Char('0'));
    return text;
}

QString latencyCaption(qint64 micros, bool wholeMs)
{
    const double ms = double(micros) / double(microsPerMs);
    int decimals = 0;
    if (!wholeMs)
        decimals = micros < twoDecimalsBelow ? 2 : micros < oneDecimalBelow ? 1 : 0;
    return QStringLiteral("%1 ms").arg(wholeMs ? double(micros / microsPerMs) : ms, 0, 'f', decimals);
}
