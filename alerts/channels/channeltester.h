// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELTESTER_H
#define ZENTIRO_CHANNELTESTER_H

#include "alerts/channels/channelconfig.h"

#include <QObject>
#include <QString>

#include <atomic>

class ChannelSender;

// "发送测试": sends a sample message through one channel, away from the
// calling thread, once, without retries, and tells how it went. The outcome
// text names no secret. A tester sends one message at a time; a send asked
// for while one is under way is refused at once.
class ChannelTester : public QObject
{
    Q_OBJECT

public:
    explicit ChannelTester(QObject *parent = nullptr);
    ~ChannelTester() override;

    // finished() follows, from the event loop, never from within send().
    void send(const ChannelConfig &channel);
    bool isBusy() const { return busy; }

signals:
    // outcome is a line in the program's language, e.g. "已送达" or the
    // reason it was not.
    void finished(bool delivered, const QString &outcome);

private:
    void report(bool delivered, const QString &outcome);

    bool busy = false;
    std::atomic<bool> abort{false};
    ChannelSender *sender = nullptr;
};

#endif // ZENTIRO_CHANNELTESTER_H
