// SPDX-License-Identifier: MIT
#include "alerts/preferences/commandchannelfields.h"

#include "alerts/preferences/channelfieldrows.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace ChannelFieldRows;

// Shows a command channel's program, arguments and time limit, and copies them from and to a
// ChannelConfig. load() fills the widgets, and store() overwrites just those three members. Only a
// change of the program's text emits edited(); the other two are read whenever store() runs.
CommandChannelFields::CommandChannelFields(QWidget *parent)
    : QWidget(parent)
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    program = addLine(form, QStringLiteral("程序"), QStringLiteral("channelProgramEdit"));
    arguments = addLines(form, QStringLiteral("参数（每行一个，不经 shell）"), QStringLiteral("channelArgumentsEdit"));
    timeLimit = new QSpinBox;
    timeLimit->setObjectName(QStringLiteral("channelTimeLimitBox"));
    timeLimit->setRange(1, ChannelConfig::longestTimeLimitSeconds);
    timeLimit->setSuffix(QStringLiteral(" 秒"));
    form->addRow(QStringLiteral("时限"), timeLimit);
    connect(program, &QLineEdit::textChanged, this, &CommandChannelFields::edited);
}

void CommandChannelFields::load(const ChannelConfig &channel)
{
    program->setText(channel.program);
    arguments->setPlainText(channel.arguments.join(QLatin1Char('\n')));
    // The box holds its value within its range, so a limit of 0 would show, and be stored back, as
    // 1.
    timeLimit->setValue(channel.timeLimitSeconds);
}

void CommandChannelFields::store(ChannelConfig &channel) const
{
    channel.program = program->text().trimmed();
    // Spaces inside a line stay part of one argument, while blank lines are dropped, so an empty
    // argument cannot be entered.
    channel.arguments = linesOf(arguments);
    channel.timeLimitSeconds = timeLimit->value();
}
