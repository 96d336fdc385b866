// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_MESSAGEFORMAT_H
#define ZENTIRO_MESSAGEFORMAT_H

#include "alerts/channels/channelmessage.h"

#include <QByteArray>
#include <QString>

// A message as each kind of channel takes it (docs/alerts.md shows them).
namespace MessageFormat {

// Targets listed one a line in the texts; the rest are counted. The
// webhook's JSON lists every one.
constexpr int targetsListed = 50;

// "【Zentiro】" and the summary: an e-mail's subject, a text's first line.
QString title(const ChannelMessage &message);
// The e-mail's body and the text of Feishu's robots.
QString plainText(const ChannelMessage &message);
// For DingTalk's and WeCom's robots.
QString markdown(const ChannelMessage &message);

QByteArray webhookBody(const ChannelMessage &message);
QByteArray dingTalkBody(const ChannelMessage &message);
QByteArray weComBody(const ChannelMessage &message);
// With a secret the signature and its timestamp (seconds) go in the body.
QByteArray feishuBody(const ChannelMessage &message, qint64 timestampSeconds, const QString &secret);

// A whole e-mail (RFC 5322, UTF-8 text in Base64) to the recipients.
QByteArray email(const ChannelMessage &message, const QString &from, const QStringList &recipients);

} // namespace MessageFormat

#endif // ZENTIRO_MESSAGEFORMAT_H
