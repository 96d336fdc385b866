// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_WEBCHANNELFIELDS_H
#define ZENTIRO_WEBCHANNELFIELDS_H

#include "alerts/channels/channelconfig.h"

#include <QWidget>

class QFormLayout;
class QLineEdit;
class QPlainTextEdit;

// The fields of a channel that posts over HTTP: a webhook or a group robot.
// Only a webhook takes extra headers, and WeCom's robot signs nothing.
class WebChannelFields : public QWidget
{
    Q_OBJECT

public:
    explicit WebChannelFields(QWidget *parent = nullptr);

    void setKind(ChannelConfig::Kind kind);
    void load(const ChannelConfig &channel);
    void store(ChannelConfig &channel) const;

signals:
    void edited();

private:
    void setRowShown(QWidget *field, bool shown);

    QFormLayout *form;
    QLineEdit *url;
    QPlainTextEdit *headers;
    QLineEdit *secret;
    QLineEdit *caFile;
};

#endif // ZENTIRO_WEBCHANNELFIELDS_H
