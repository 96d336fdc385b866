// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_EMAILCHANNELFIELDS_H
#define ZENTIRO_EMAILCHANNELFIELDS_H

#include "alerts/channels/channelconfig.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The fields of an e-mail channel: the SMTP server, its login and the
// addresses.
class EmailChannelFields : public QWidget
{
    Q_OBJECT

public:
    explicit EmailChannelFields(QWidget *parent = nullptr);

    void load(const ChannelConfig &channel);
    void store(ChannelConfig &channel) const;

signals:
    void edited();

private:
    QLineEdit *host;
    QSpinBox *port;
    QComboBox *security;
    QLineEdit *user;
    QLineEdit *password;
    QLineEdit *from;
    QPlainTextEdit *recipients;
    QLineEdit *caFile;
};

#endif // ZENTIRO_EMAILCHANNELFIELDS_H
