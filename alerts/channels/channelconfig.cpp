// SPDX-License-Identifier: MIT
#include "alerts/channels/channelconfig.h"

#include <QRegularExpression>

#include <array>
#include <utility>

namespace {
using KindName = std::pair<ChannelConfig::Kind, const char *>;
// Read in both directions, by kindName() and kindFromName(). A kind without a row here has an
// empty name and cannot be found by one.
constexpr std::array<KindName, 6> kindNames{{
    {ChannelConfig::Kind::Webhook, "webhook"},
    {ChannelConfig::Kind::DingTalk, "dingtalk"},
    {ChannelConfig::Kind::WeCom, "wecom"},
    {ChannelConfig::Kind::Feishu, "feishu"},
    {ChannelConfig::Kind::Email, "email"},
    {ChannelConfig::Kind::Command, "command"},
}};

using ChangeName = std::pair<ChannelConfig::Change, const char *>;
// Serves changeName() and changeFromName() in the same way.
constexpr std::array<ChangeName, 4> changeNames{{
    {ChannelConfig::Down, "down"},
    {ChannelConfig::Up, "up"},
    {ChannelConfig::Degraded, "degraded"},
    {ChannelConfig::Normal, "normal"},
}};

bool isHttpUrl(const QString &url)
{
    return url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"));
}
} // namespace

QString ChannelConfig::kindName(Kind kind)
{
    for (const KindName &known : kindNames) {
        if (known.first == kind)
            return QLatin1String(known.second);
    }
    return QString();
}

// The target is written only on a match, so after false it still holds the caller's value; it must
// not be null. Case is ignored, so "WebHook" is found.
bool ChannelConfig::kindFromName(const QString &name, Kind *kind)
{
    for (const KindName &known : kindNames) {
        if (name.compare(QLatin1String(known.second), Qt::CaseInsensitive) == 0) {
            *kind = known.first;
            return true;
        }
    }
    return false;
}

QString ChannelConfig::kindCaption(Kind kind)
{
    switch (kind) {
    case Kind::Webhook:
        return QStringLiteral("Webhook");
    case Kind::DingTalk:
        return QStringLiteral("钉钉机器人");
    case Kind::WeCom:
        return QStringLiteral("企业微信机器人");
    case Kind::Feishu:
        return QStringLiteral("飞书机器人");
    case Kind::Email:
        return QStringLiteral("电子邮件");
    case Kind::Command:
        return QStringLiteral("命令");
    }
    // Reached only by a value outside the cases above.
    return QString();
}

// Only implicit TLS is "tls"; any other value is named "starttls".
QString ChannelConfig::securityName(Security security)
{
    return security == Security::ImplicitTls ? QStringLiteral("tls") : QStringLiteral("starttls");
}

// An unknown name leaves the caller's value alone, so a default set beforehand survives.
bool ChannelConfig::securityFromName(const QString &name, Security *security)
{
    if (name.compare(QLatin1String("starttls"), Qt::CaseInsensitive) == 0)
        *security = Security::StartTls;
    else if (name.compare(QLatin1String("tls"), Qt::CaseInsensitive) == 0)
        *security = Security::ImplicitTls;
    else
        return false;
    return true;
}

QString ChannelConfig::changeName(Change change)
{
    for (const ChangeName &known : changeNames) {
        if (known.first == change)
            return QLatin1String(known.second);
    }
    return QString();
}

bool ChannelConfig::changeFromName(const QString &name, Change *change)
{
    for (const ChangeName &known : changeNames) {
        // Spaces around the name are ignored here, unlike in kindFromName(): " Down " matches
        // "down".
        if (name.trimmed().compare(QLatin1String(known.second), Qt::CaseInsensitive) == 0) {
            *change = known.first;
            return true;
        }
    }
    return false;
}

bool ChannelConfig::isValidId(const QString &id)
{
    // Built on the first call and reused after that. An empty id fails, as at least one character
    // is needed.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    return allowed.match(id).hasMatch();
}

// Returns the first problem found as text for the user, or an empty string if there is none. The
// id is checked first, then only the fields the kind needs: an email channel with a server and a
// sender but no recipients gives "缺少收件人". Whether the channel is enabled makes no difference.
QString ChannelConfig::problem() const
{
    if (!isValidId(id))
        return QStringLiteral("渠道标识只能含字母、数字、“_”、“-”和“.”");
    switch (kind) {
    case Kind::Webhook:
    case Kind::DingTalk:
    case Kind::WeCom:
    case Kind::Feishu:
        if (!isHttpUrl(url))
            return QStringLiteral("缺少以 https:// 或 http:// 开头的地址");
        break;
    case Kind::Email:
        if (smtpHost.isEmpty())
            return QStringLiteral("缺少 SMTP 服务器");
        if (from.isEmpty())
            return QStringLiteral("缺少发件人");
        if (recipients.isEmpty())
            return QStringLiteral("缺少收件人");
        break;
    case Kind::Command:
        if (program.isEmpty())
            return QStringLiteral("缺少要运行的程序");
        break;
    }
    return QString();
}

// Fields the kind does not use count too: two email channels that differ only in url are unequal.
// A field added to the struct has to be added here, or a change to it goes unnoticed.
bool ChannelConfig::operator==(const ChannelConfig &other) const
{
    return id == other.id && name == other.name && enabled == other.enabled && kind == other.kind
        && changes == other.changes && url == other.url && headers == other.headers && secret == other.secret
        && caFile == other.caFile && smtpHost == other.smtpHost && smtpPort == other.smtpPort
        && security == other.security && user == other.user && password == other.password && from == other.from
        && recipients == other.recipients && program == other.program && arguments == other.arguments
        && timeLimitSeconds == other.timeLimitSeconds && reminderMinutes == other.reminderMinutes;
}
