// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELSIGNING_H
#define ZENTIRO_CHANNELSIGNING_H

#include <QByteArray>
#include <QString>

// The signatures that prove a message came from whoever holds the secret.
namespace ChannelSigning {

// A webhook's: lower-case hex of HMAC-SHA256(key = secret, message = body).
QString webhookSignature(const QByteArray &body, const QString &secret);

// DingTalk's robots: Base64(HMAC-SHA256(key = secret,
// message = timestamp + "\n" + secret)), the timestamp in milliseconds;
// percent-encoded into the query by the caller.
QString dingTalkSign(qint64 timestampMs, const QString &secret);

// Feishu's robots: Base64(HMAC-SHA256(key = timestamp + "\n" + secret,
// message = "")), the timestamp in seconds.
QString feishuSign(qint64 timestampSeconds, const QString &secret);

// url with DingTalk's "timestamp" and "sign" added to its query.
QString dingTalkUrl(const QString &url, qint64 timestampMs, const QString &secret);

} // namespace ChannelSigning

#endif // ZENTIRO_CHANNELSIGNING_H
