// SPDX-License-Identifier: MIT
#include "alerts/channels/channelsigning.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>

namespace {
// Computes the signatures for webhooks and robots, each built on one HMAC-SHA256 helper and
// differing in what serves as key, what as message and how the digest is written out.
QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}
} // namespace

namespace ChannelSigning {

QString webhookSignature(const QByteArray &body, const QString &secret)
{
    return QString::fromLatin1(hmac(secret.toUtf8(), body).toHex());
}

QString dingTalkSign(qint64 timestampMs, const QString &secret)
{
    const QByteArray message = QByteArray::number(timestampMs) + '\n' + secret.toUtf8();
    return QString::fromLatin1(hmac(secret.toUtf8(), message).toBase64());
}

QString feishuSign(qint64 timestampSeconds, const QString &secret)
{
    const QByteArray key = QByteArray::number(timestampSeconds) + '\n' + secret.toUtf8();
    return QString::fromLatin1(hmac(key, QByteArray()).toBase64());
}

QString dingTalkUrl(const QString &url, qint64 timestampMs, const QString &secret)
{
    // '+', '/' and '=' of the Base64 must be escaped; QUrlQuery leaves '+'.
    const QByteArray sign = QUrl::toPercentEncoding(dingTalkSign(timestampMs, secret));
    // An address ending in "?token=x" goes on with "&timestamp=", one without a query with
    // "?timestamp=".
    const QChar separator = url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    // The signature goes in last: an escape in it such as "%2B" would be taken for a place marker
    // by a later arg().
    return url + separator + QStringLiteral("timestamp=%1&sign=%2").arg(timestampMs).arg(QString::fromLatin1(sign));
}

} // namespace ChannelSigning
