// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELCONFIG_H
#define ZENTIRO_CHANNELCONFIG_H

#include <QString>
#include <QStringList>

// One way of telling people away from the desk: where a gathered alert is
// sent, which changes go there, and what the kind of channel needs. Fields a
// kind has no use for are kept as they are but not used.
struct ChannelConfig
{
    enum class Kind { Webhook, DingTalk, WeCom, Feishu, Email, Command };
    enum class Security { StartTls, ImplicitTls };

    // The changes a channel may carry; a set of them is a combination.
    enum Change {
        Down = 0x1,
        Up = 0x2, // back from down
        Degraded = 0x4,
        Normal = 0x8, // back from degraded
    };
    static constexpr int allChanges = Down | Up | Degraded | Normal;

    static constexpr int defaultSmtpPort = 587;
    static constexpr int defaultTimeLimitSeconds = 30;
    static constexpr int longestTimeLimitSeconds = 3600;
    static constexpr int longestReminderMinutes = 7 * 24 * 60;

    // Letters, digits, '_', '-' and '.'; it names the channel's section of
    // the settings file and never changes.
    QString id;
    QString name;
    bool enabled = true;
    Kind kind = Kind::Webhook;
    int changes = Down | Up;

    // Webhook and robots: the address to post to; for a webhook extra
    // "Name: value" headers. The secret signs the body (webhook, HMAC) or
    // the request (DingTalk, Feishu). caFile names certificates trusted
    // beside the system's.
    QString url;
    QStringList headers;
    QString secret;
    QString caFile;

    // E-mail.
    QString smtpHost;
    int smtpPort = defaultSmtpPort;
    Security security = Security::StartTls;
    QString user;
    QString password;
    QString from;
    QStringList recipients;

    // Command: run without a shell, ended after the time limit.
    QString program;
    QStringList arguments;
    int timeLimitSeconds = defaultTimeLimitSeconds;

    // Repeats the alert every so many minutes while a target stays down; 0
    // is off.
    int reminderMinutes = 0;

    bool carries(Change change) const { return (changes & change) != 0; }
    // Whether the channel holds anything that must stay private.
    bool hasSecret() const { return !secret.isEmpty() || !password.isEmpty(); }
    // What the channel lacks to be usable, in the program's language;
    // empty when it can send.
    QString problem() const;

    // The names used in the settings file ("webhook", "dingtalk", ...).
    static QString kindName(Kind kind);
    static bool kindFromName(const QString &name, Kind *kind);
    // The caption of a kind as the window shows it.
    static QString kindCaption(Kind kind);
    static QString securityName(Security security);
    static bool securityFromName(const QString &name, Security *security);
    static QString changeName(Change change);
    static bool changeFromName(const QString &name, Change *change);
    // Whether id may name a channel.
    static bool isValidId(const QString &id);

    bool operator==(const ChannelConfig &other) const;
    bool operator!=(const ChannelConfig &other) const { return !(*this == other); }
};

#endif // ZENTIRO_CHANNELCONFIG_H
