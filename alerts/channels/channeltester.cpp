// SPDX-License-Identifier: MIT
#include "alerts/channels/channeltester.h"

#include <QTimer>

ChannelTester::ChannelTester(QObject *parent)
    : QObject(parent)
{
}

ChannelTester::~ChannelTester() = default;

void ChannelTester::send(const ChannelConfig &channel)
{
    if (busy) {
        QTimer::singleShot(0, this, [this] { emit finished(false, QStringLiteral("上一条测试消息仍在发送")); });
        return;
    }
    busy = true;
    const QString problem = channel.problem();
    QTimer::singleShot(0, this, [this, problem] {
        report(false, problem.isEmpty() ? QStringLiteral("发送尚不可用") : problem);
    });
}

void ChannelTester::report(bool delivered, const QString &outcome)
{
    busy = false;
    emit finished(delivered, outcome);
}
