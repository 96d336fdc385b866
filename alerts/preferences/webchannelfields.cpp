// SPDX-License-Identifier: MIT
#include "alerts/preferences/webchannelfields.h"

#include "alerts/preferences/channelfieldrows.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace ChannelFieldRows;

// Edits a ChannelConfig's HTTP settings: load() fills the widgets, store() writes them back, and
// setKind() picks which rows show. Hiding a row leaves its text alone, so load() and store()
// handle all the fields whatever the kind. Only a change of the URL emits edited().
WebChannelFields::WebChannelFields(QWidget *parent)
    : QWidget(parent)
{
    form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    url = addLine(form, QStringLiteral("地址"), QStringLiteral("channelUrlEdit"));
    url->setPlaceholderText(QStringLiteral("https://"));
    headers = addLines(form, QStringLiteral("附加请求头（每行一个 名称: 值）"), QStringLiteral("channelHeadersEdit"));
    secret = addSecret(form, QStringLiteral("签名密钥"), QStringLiteral("channelSecretEdit"));
    caFile = addLine(form, QStringLiteral("另信任的 CA 文件"), QStringLiteral("channelCaFileEdit"));
    caFile->setPlaceholderText(QStringLiteral("只用系统的证书"));
    connect(url, &QLineEdit::textChanged, this, &WebChannelFields::edited);
}

void WebChannelFields::setKind(ChannelConfig::Kind kind)
{
    setRowShown(headers, kind == ChannelConfig::Kind::Webhook);
    setRowShown(secret, kind != ChannelConfig::Kind::WeCom);
}

void WebChannelFields::setRowShown(QWidget *field, bool shown)
{
    field->setVisible(shown);
    // Hiding a field doesn't hide its label in a QFormLayout, so both are switched; the label is
    // null for a field without one.
    if (QWidget *label = form->labelForField(field))
        label->setVisible(shown);
}

void WebChannelFields::load(const ChannelConfig &channel)
{
    url->setText(channel.url);
    // setText() leaves the cursor at the end, which would scroll the start of a long URL out of
    // view.
    url->setCursorPosition(0);
    headers->setPlainText(channel.headers.join(QLatin1Char('\n')));
    secret->setText(channel.secret);
    caFile->setText(channel.caFile);
}

void WebChannelFields::store(ChannelConfig &channel) const
{
    channel.url = url->text().trimmed();
    channel.headers = linesOf(headers);
    channel.secret = secret->text();
    channel.caFile = caFile->text().trimmed();
}
