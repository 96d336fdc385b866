// SPDX-License-Identifier: MIT
#include "alerts/channels/channeltester.h"

#include "alerts/channels/channelmessage.h"
#include "alerts/channels/channelsender.h"
#include "alerts/channels/curltransfer.h"

#include <QDateTime>
#include <QTimer>

// Sends a sample message through a ChannelSender made at the first send and then kept. busy is set
// in send() and cleared in report(), which passes the outcome on.
ChannelTester::ChannelTester(QObject *parent)
    : QObject(parent)
{
    CurlTransfer::initialise();
}

ChannelTester::~ChannelTester()
{
    abort = true;
    // Has no parent, so it is deleted here, while the abort flag its thread reads still exists.
    delete sender;
}

void ChannelTester::send(const ChannelConfig &channel)
{
    if (busy) {
        QTimer::singleShot(0, this, [this] { emit finished(false, QStringLiteral("上一条测试消息仍在发送")); });
        return;
    }
    busy = true;
    if (!sender) {
        sender = new ChannelSender(abort);
        connect(sender, &ChannelSender::finished, this, [this](ChannelSend::Result result, const QString &text) {
            report(result == ChannelSend::Result::Delivered, text);
        });
    }
    sender->send(channel, ChannelMessage::sample(QDateTime::currentMSecsSinceEpoch()));
}

void ChannelTester::report(bool delivered, const QString &outcome)
{
    // Cleared before the signal, so that a slot may start the next test at once.
    busy = false;
    emit finished(delivered, outcome);
}
