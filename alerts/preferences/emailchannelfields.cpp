// SPDX-License-Identifier: MIT
#include "alerts/preferences/emailchannelfields.h"

#include "alerts/preferences/channelfieldrows.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace ChannelFieldRows;

namespace {
// Edits the SMTP settings of a ChannelConfig through a form of Qt fields. load() copies a channel
// into the widgets and store() writes them back, so in between the edits live only in the widgets.
// Changes to the host, sender or recipients are passed on as edited(); the other fields change
// silently.
constexpr int highestPort = 65535;
} // namespace

EmailChannelFields::EmailChannelFields(QWidget *parent)
    : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    host = addLine(form, QStringLiteral("SMTP 服务器"), QStringLiteral("channelSmtpHostEdit"));
    port = new QSpinBox;
    port->setObjectName(QStringLiteral("channelSmtpPortBox"));
    // With 1 as the lower bound, setValue() in load() turns a stored 0 into 1, which store() then
    // writes back.
    port->setRange(1, highestPort);
    form->addRow(QStringLiteral("端口"), port);
    security = new QComboBox;
    security->setObjectName(QStringLiteral("channelSecurityBox"));
    // Each item carries its enum value as data, so load() and store() don't depend on the order of
    // the items.
    security->addItem(QStringLiteral("STARTTLS"), int(ChannelConfig::Security::StartTls));
    security->addItem(QStringLiteral("TLS（直接加密）"), int(ChannelConfig::Security::ImplicitTls));
    form->addRow(QStringLiteral("加密"), security);
    user = addLine(form, QStringLiteral("用户名"), QStringLiteral("channelUserEdit"));
    password = addSecret(form, QStringLiteral("密码"), QStringLiteral("channelPasswordEdit"));
    from = addLine(form, QStringLiteral("发件人"), QStringLiteral("channelFromEdit"));
    recipients = addLines(form, QStringLiteral("收件人（每行一个）"), QStringLiteral("channelRecipientsEdit"));
    caFile = addLine(form, QStringLiteral("另信任的 CA 文件"), QStringLiteral("channelSmtpCaFileEdit"));
    caFile->setPlaceholderText(QStringLiteral("只用系统的证书"));
    connect(host, &QLineEdit::textChanged, this, &EmailChannelFields::edited);
    connect(from, &QLineEdit::textChanged, this, &EmailChannelFields::edited);
    connect(recipients, &QPlainTextEdit::textChanged, this, &EmailChannelFields::edited);
}

void EmailChannelFields::load(const ChannelConfig &channel)
{
    // setText() emits textChanged when the text differs, so edited() can go out here while the
    // later fields still hold their old values.
    host->setText(channel.smtpHost);
    port->setValue(channel.smtpPort);
    security->setCurrentIndex(security->findData(int(channel.security)));
    user->setText(channel.user);
    password->setText(channel.password);
    from->setText(channel.from);
    recipients->setPlainText(channel.recipients.join(QLatin1Char('\n')));
    caFile->setText(channel.caFile);
}

void EmailChannelFields::store(ChannelConfig &channel) const
{
    channel.smtpHost = host->text().trimmed();
    channel.smtpPort = port->value();
    channel.security = ChannelConfig::Security(security->currentData().toInt());
    channel.user = user->text().trimmed();
    // Spaces can be part of a password, so unlike the user name it isn't trimmed.
    channel.password = password->text();
    channel.from = from->text().trimmed();
    channel.recipients = linesOf(recipients);
    channel.caFile = caFile->text().trimmed();
}
