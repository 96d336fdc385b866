// SPDX-License-Identifier: MIT
#include "alerts/channels/messageformat.h"

#include "alerts/alerttext.h"
#include "alerts/channels/channelsigning.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

namespace {
// Builds what each kind of channel sends from one ChannelMessage. label and facts describe one
// target, targetLines turns the targets into a bounded list, and plainText and markdown set that
// list between the title and the time. The robot bodies and the e-mail then wrap one of these two
// texts, while webhookBody skips them and serialises the message itself. Nothing is kept between
// calls. The constant is the longest Base64 line MIME allows, which wrapped() applies to the
// e-mail's body.
constexpr int base64LineLength = 76;

// In the time zone of this machine and without an offset, unlike the e-mail's Date header, which
// is in UTC.
QString localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A target named gw at host-a gives "gw (host-a)"; without a name the address stands alone.
QString label(const ChannelMessage::Target &target)
{
    return target.name.isEmpty() ? target.address : QStringLiteral("%1 (%2)").arg(target.name, target.address);
}

// "中断，自 2026-01-02 10:00:00 起，最后延迟 12 ms，丢包 100%".
QString facts(const ChannelMessage::Target &target)
{
    QString text = AlertText::stateName(target.state) + QStringLiteral("，自 %1 起").arg(localTime(target.sinceMs));
    // A negative latency or loss means there is none to tell, so that part is left out; 0 is a
    // real value and is printed.
    if (target.lastRttMs >= 0)
        text += QStringLiteral("，最后延迟 %1 ms").arg(target.lastRttMs);
    if (target.lossPercent >= 0)
        text += QStringLiteral("，丢包 %1%").arg(target.lossPercent);
    // The outage's length and lost replies are told only for a target that came back.
    if (target.change == ChannelConfig::Up)
        text += QStringLiteral("，中断了 %1，丢失 %2 个回复")
                    .arg(AlertText::duration(target.outageMs))
                    .arg(target.lostReplies);
    return text;
}

QStringList targetLines(const ChannelMessage &message, const QString &format)
{
    QStringList lines;
    for (const ChannelMessage::Target &target : message.targets) {
        // Each target adds one line, so the size is also the number of targets listed so far. With
        // 53 targets the 51st pass adds a line counting the other 3 and stops; with exactly 50 the
        // loop ends first and no such line appears.
        if (lines.size() == MessageFormat::targetsListed) {
            lines.append(QStringLiteral("……另有 %1 个目标").arg(message.targets.size() - MessageFormat::targetsListed));
            break;
        }
        // Both values go in with one arg call, so a percent sign and digit inside a name are not
        // taken for a placeholder.
        lines.append(format.arg(label(target), facts(target)));
    }
    return lines;
}

QString timeLine(const ChannelMessage &message)
{
    return QStringLiteral("时间：%1").arg(localTime(message.timeMs));
}

QByteArray compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// An RFC 2047 encoded word, as header fields must be ASCII.
QByteArray encodedWord(const QString &text)
{
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// 200 characters become lines of 76, 76 and 48, each ended by CRLF, the last one too. Empty input
// gives no line at all.
QByteArray wrapped(const QByteArray &base64)
{
    QByteArray lines;
    for (int at = 0; at < base64.size(); at += base64LineLength)
        lines += base64.mid(at, base64LineLength) + "\r\n";
    return lines;
}
} // namespace

namespace MessageFormat {

QString title(const ChannelMessage &message)
{
    const QString prefix = message.event == ChannelMessage::Event::Reminder ? QStringLiteral("【Zentiro】提醒：")
                                                                            : QStringLiteral("【Zentiro】");
    return prefix + message.summary;
}

QString plainText(const ChannelMessage &message)
{
    QStringList lines{title(message)};
    if (!message.body.isEmpty())
        lines.append(message.body);
    lines.append(QString());
    lines += targetLines(message, QStringLiteral("- %1：%2"));
    lines.append(QString());
    lines.append(timeLine(message));
    return lines.join(QLatin1Char('\n'));
}

// Blocks are parted by blank lines. The body's single line breaks are doubled because Markdown
// would run such lines together, whereas the targets are list items and need only one break each.
QString markdown(const ChannelMessage &message)
{
    QStringList blocks{QStringLiteral("### ") + title(message)};
    if (!message.body.isEmpty())
        blocks.append(message.body.split(QLatin1Char('\n')).join(QStringLiteral("\n\n")));
    blocks.append(targetLines(message, QStringLiteral("- **%1**：%2")).join(QLatin1Char('\n')));
    blocks.append(QStringLiteral("> ") + timeLine(message));
    return blocks.join(QStringLiteral("\n\n"));
}

// The outbox stores messages in this same toJson() form, so a changed key affects both webhook
// receivers and entries already on disk.
QByteArray webhookBody(const ChannelMessage &message)
{
    return compact(message.toJson());
}

QByteArray dingTalkBody(const ChannelMessage &message)
{
    const QJsonObject content{{QStringLiteral("title"), title(message)}, {QStringLiteral("text"), markdown(message)}};
    return compact({{QStringLiteral("msgtype"), QStringLiteral("markdown")}, {QStringLiteral("markdown"), content}});
}

QByteArray weComBody(const ChannelMessage &message)
{
    const QJsonObject content{{QStringLiteral("content"), markdown(message)}};
    return compact({{QStringLiteral("msgtype"), QStringLiteral("markdown")}, {QStringLiteral("markdown"), content}});
}

QByteArray feishuBody(const ChannelMessage &message, qint64 timestampSeconds, const QString &secret)
{
    QJsonObject body{
        {QStringLiteral("msg_type"), QStringLiteral("text")},
        {QStringLiteral("content"), QJsonObject{{QStringLiteral("text"), plainText(message)}}},
    };
    if (!secret.isEmpty()) {
        // The number sent must be the one that was signed, or the receiver could not work out the
        // same signature.
        body.insert(QStringLiteral("timestamp"), QString::number(timestampSeconds));
        body.insert(QStringLiteral("sign"), ChannelSigning::feishuSign(timestampSeconds, secret));
    }
    return compact(body);
}

QByteArray email(const ChannelMessage &message, const QString &from, const QStringList &recipients)
{
    // UTC here is what makes the fixed +0000 below true.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(message.timeMs, Qt::UTC);
    QByteArray mail;
    // The C locale keeps day and month names English, as mail headers need, whatever the system's
    // language.
    mail += "Date: " + QLocale::c().toString(time, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1()
        + " +0000\r\n";
    mail += "From: <" + from.toUtf8() + ">\r\n";
    QByteArrayList to;
    for (const QString &recipient : recipients)
        to.append('<' + recipient.toUtf8() + '>');
    mail += "To: " + to.join(", ") + "\r\n";
    mail += "Subject: " + encodedWord(title(message)) + "\r\n";
    // Taken from the message, so building the mail again for another try gives the same
    // Message-ID.
    mail += "Message-ID: <" + message.id.toLatin1() + "@zentiro>\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    // The second line break is the empty line that ends the headers; a header added after it would
    // land in the body.
    mail += "Content-Transfer-Encoding: base64\r\n\r\n";
    mail += wrapped(plainText(message).toUtf8().toBase64());
    return mail;
}

} // namespace MessageFormat
