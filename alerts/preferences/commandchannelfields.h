// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_COMMANDCHANNELFIELDS_H
#define ZENTIRO_COMMANDCHANNELFIELDS_H

#include "alerts/channels/channelconfig.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// The fields of a command channel: the program, its arguments (no shell)
// and its time limit.
class CommandChannelFields : public QWidget
{
    Q_OBJECT

public:
    explicit CommandChannelFields(QWidget *parent = nullptr);

    void load(const ChannelConfig &channel);
    void store(ChannelConfig &channel) const;

signals:
    void edited();

private:
    QLineEdit *program;
    QPlainTextEdit *arguments;
    QSpinBox *timeLimit;
};

#endif // ZENTIRO_COMMANDCHANNELFIELDS_H
