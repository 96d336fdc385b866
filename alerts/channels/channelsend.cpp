// SPDX-License-Identifier: MIT
#include "alerts/channels/channelsend.h"

#include "alerts/channels/channelsigning.h"
#include "alerts/channels/commandrun.h"
#include "alerts/channels/curltransfer.h"
#include "alerts/channels/messageformat.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {
// Sends one message over one channel, waiting until the attempt is over, and sorts the result into
// Delivered, Retry or Failed. send() checks the settings, then hands over to post(), mail() or
// command() by the kind of channel, and hides the channel's secrets in the text that comes back.
// Nothing is repeated or remembered here: the caller decides by the result whether to try again,
// and each new attempt builds its body and signature afresh. The abort flag is passed down to the
// transfer or program so that a send can be cut short.
constexpr long firstServerError = 500;
constexpr long requestTimeout = 408;
constexpr long tooManyRequests = 429;
constexpr int millisecondsPerSecond = 1000;
// Robots' "sending too fast" codes (DingTalk, WeCom, Feishu): worth a retry.
constexpr int robotRateLimits[] = {130101, 45009, 9499};

using Outcome = ChannelSend::Outcome;
using Result = ChannelSend::Result;

bool isSuccess(long status)
{
    return status >= 200 && status < 300;
}

// Answers that may change with time: 503, 408 and 429 are tried again. Other codes outside 200 to
// 299, such as 404 or a 301 that gets this far, end the message as Failed.
bool isRetried(long status)
{
    return status >= firstServerError || status == requestTimeout || status == tooManyRequests;
}

// The robots answer 200 with an error code in the body.
Outcome robotAnswer(const QByteArray &reply)
{
    const QJsonObject json = QJsonDocument::fromJson(reply).object();
    // The robots name the field differently: errcode is taken when it is there, otherwise code.
    // The text below is chosen in the same way between errmsg and msg, independently of the code.
    const char *codeKey = json.contains(QStringLiteral("errcode")) ? "errcode" : "code";
    const int code = json.value(QLatin1String(codeKey)).toInt(0);
    if (code == 0)
        return {Result::Delivered, QStringLiteral("已送达")};
    const QString messageKey = json.contains(QStringLiteral("errmsg")) ? QStringLiteral("errmsg") : QStringLiteral("msg");
    const QString message = json.value(messageKey).toString();
    // Only the rate limits are worth waiting for: 45009 gives Retry, while any other code that
    // isn't 0 gives Failed and the message is dropped.
    bool rateLimited = false;
    for (const int limit : robotRateLimits)
        rateLimited = rateLimited || code == limit;
    return {rateLimited ? Result::Retry : Result::Failed,
            QStringLiteral("机器人回答错误 %1：%2").arg(code).arg(message)};
}

QProcessEnvironment commandEnvironment(const ChannelConfig &channel, const ChannelMessage &message)
{
    // Starts from the program's own environment, so the command still finds PATH and the like; a
    // variable of the same name is replaced by the one set here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList changes;
    // Goes through the changes in a fixed order and not in that of the targets, so a script sees
    // each change once and always in the same place.
    for (const auto change : {ChannelConfig::Down, ChannelConfig::Up, ChannelConfig::Degraded, ChannelConfig::Normal}) {
        if (message.changes() & change)
            changes.append(ChannelConfig::changeName(change));
    }
    QStringList addresses;
    for (const ChannelMessage::Target &target : message.targets)
        addresses.append(target.address);
    // Built only for its "time" text, so that the variable and the JSON on standard input show the
    // time in the same form.
    const QJsonObject json = message.toJson();
    environment.insert(QStringLiteral("ZENTIRO_EVENT"), ChannelMessage::eventName(message.event));
    environment.insert(QStringLiteral("ZENTIRO_MESSAGE_ID"), message.id);
    environment.insert(QStringLiteral("ZENTIRO_TIME"), json.value(QStringLiteral("time")).toString());
    environment.insert(QStringLiteral("ZENTIRO_SUMMARY"), message.summary);
    environment.insert(QStringLiteral("ZENTIRO_BODY"), message.body);
    environment.insert(QStringLiteral("ZENTIRO_CHANGES"), changes.join(QLatin1Char(',')));
    environment.insert(QStringLiteral("ZENTIRO_TARGETS"), addresses.join(QLatin1Char(' ')));
    environment.insert(QStringLiteral("ZENTIRO_CHANNEL"), channel.name);
    return environment;
}
} // namespace

Outcome ChannelSend::send(const ChannelConfig &channel, const ChannelMessage &message, const std::atomic<bool> &abort)
{
    // A channel that lacks a setting is Failed and not Retry, as waiting doesn't complete the
    // settings. None of the senders below has to check for missing fields again.
    const QString problem = channel.problem();
    if (!problem.isEmpty())
        return {Result::Failed, problem};
    Outcome outcome;
    switch (channel.kind) {
    case ChannelConfig::Kind::Webhook:
    case ChannelConfig::Kind::DingTalk:
    case ChannelConfig::Kind::WeCom:
    case ChannelConfig::Kind::Feishu:
        outcome = post(channel, message, abort);
        break;
    case ChannelConfig::Kind::Email:
        outcome = mail(channel, message, abort);
        break;
    case ChannelConfig::Kind::Command:
        outcome = command(channel, message, abort);
        break;
    }
    // Done here, in one place, for all kinds: the texts may quote an address or a program's error
    // output, and they end up in the event log.
    outcome.text = redacted(outcome.text, channel);
    return outcome;
}

Outcome ChannelSend::post(const ChannelConfig &channel, const ChannelMessage &message, const std::atomic<bool> &abort)
{
    // Read once for each attempt, from the system's clock, so that a retry hours later is signed
    // with the time it is really sent. DingTalk gets milliseconds, Feishu whole seconds:
    // 1700000000123 becomes 1700000000.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    QString url = channel.url;
    QByteArray body;
    QStringList headers{QStringLiteral("Content-Type: application/json; charset=utf-8")};
    switch (channel.kind) {
    case ChannelConfig::Kind::DingTalk:
        body = MessageFormat::dingTalkBody(message);
        // Without a secret the address is used as it stands; with one, the signature travels in
        // the address and the body is unchanged.
        if (!channel.secret.isEmpty())
            url = ChannelSigning::dingTalkUrl(url, nowMs, channel.secret);
        break;
    case ChannelConfig::Kind::WeCom:
        body = MessageFormat::weComBody(message);
        break;
    case ChannelConfig::Kind::Feishu:
        body = MessageFormat::feishuBody(message, nowMs / millisecondsPerSecond, channel.secret);
        break;
    default:
        // Made before the headers because the signature covers exactly these bytes; changing the
        // body after signing would make the receiver's check fail.
        body = MessageFormat::webhookBody(message);
        // The id is the same at each attempt, so a receiver that got the message but whose answer
        // was lost can recognise the repeat.
        headers.append(QStringLiteral("Idempotency-Key: ") + message.id);
        headers.append(QStringLiteral("X-Zentiro-Event: ") + ChannelMessage::eventName(message.event));
        if (!channel.secret.isEmpty())
            headers.append(QStringLiteral("X-Zentiro-Signature: sha256=")
                           + ChannelSigning::webhookSignature(body, channel.secret));
        headers += channel.headers;
        break;
    }
    const CurlTransfer::Result sent = CurlTransfer::post(url, headers, body, channel.caFile, abort);
    // No complete answer says nothing about whether the receiver would accept the message, so it
    // is worth another try.
    if (!sent.completed)
        return {Result::Retry, QStringLiteral("发送失败：%1").arg(sent.error)};
    if (!isSuccess(sent.status))
        return {isRetried(sent.status) ? Result::Retry : Result::Failed,
                QStringLiteral("服务器回答 HTTP %1").arg(sent.status)};
    // A webhook's status is the whole answer. For the robots a 200 only says that the request
    // arrived, so their reply has to be read as well.
    if (channel.kind == ChannelConfig::Kind::Webhook)
        return {Result::Delivered, QStringLiteral("已送达")};
    return robotAnswer(sent.reply);
}

Outcome ChannelSend::mail(const ChannelConfig &channel, const ChannelMessage &message, const std::atomic<bool> &abort)
{
    CurlTransfer::Mail mail;
    mail.host = channel.smtpHost;
    mail.port = channel.smtpPort;
    mail.implicitTls = channel.security == ChannelConfig::Security::ImplicitTls;
    mail.user = channel.user;
    mail.password = channel.password;
    mail.from = channel.from;
    mail.recipients = channel.recipients;
    mail.message = MessageFormat::email(message, channel.from, channel.recipients);
    // Mail has no status of its own to sort by: whether the transfer completed decides alone.
    // Anything else is Retry, never Failed, so a refused message is tried until the caller's
    // limit.
    const CurlTransfer::Result sent = CurlTransfer::send(mail, channel.caFile, abort);
    if (!sent.completed)
        return {Result::Retry, QStringLiteral("发送失败：%1").arg(sent.error)};
    return {Result::Delivered, QStringLiteral("已送达")};
}

Outcome ChannelSend::command(const ChannelConfig &channel, const ChannelMessage &message,
                             const std::atomic<bool> &abort)
{
    const CommandRun::Result run =
        CommandRun::run(channel.program, channel.arguments, commandEnvironment(channel, message),
                        MessageFormat::webhookBody(message), channel.timeLimitSeconds * millisecondsPerSecond, abort);
    if (!run.started)
        return {Result::Retry, QStringLiteral("程序无法启动：%1").arg(run.error)};
    // Only a successful run counts as delivered. A program that can't start, runs too long,
    // crashes or returns an error is tried again, so a command may run several times for one
    // message; ZENTIRO_MESSAGE_ID lets it notice that.
    if (run.succeeded())
        return {Result::Delivered, QStringLiteral("已送达")};
    QString text;
    // Asked before crashed, so that a run with both marks, as when it is killed at the limit, is
    // told as a time-out.
    if (run.timedOut)
        text = QStringLiteral("程序超过 %1 秒的时限，已被结束").arg(channel.timeLimitSeconds);
    else if (run.crashed)
        text = QStringLiteral("程序异常退出");
    else
        text = QStringLiteral("程序以状态 %1 结束").arg(run.exitStatus);
    if (!run.firstErrorLine.isEmpty())
        text += QStringLiteral("：") + run.firstErrorLine;
    return {Result::Retry, text};
}

QString ChannelSend::redacted(const QString &text, const ChannelConfig &channel)
{
    static const QString hidden = QStringLiteral("***");
    QString clean = text;
    // The query counts as a secret because robot addresses carry their key or token there. It is
    // replaced as a whole, so the host and path stay readable in the log.
    const QString query = QUrl(channel.url).query();
    for (const QString &secret : {channel.secret, channel.password, query}) {
        // An empty search text would match at every position and fill the line with asterisks.
        if (!secret.isEmpty())
            clean.replace(secret, hidden);
    }
    return clean;
}
