// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELSENDER_H
#define ZENTIRO_CHANNELSENDER_H

#include "alerts/channels/channelconfig.h"
#include "alerts/channels/channelmessage.h"
#include "alerts/channels/channelsend.h"

#include <QObject>
#include <QThread>

#include <atomic>

// A thread of its own that sends one message at a time, so that a channel
// that hangs holds up neither the window, nor probing, nor other channels.
class ChannelSender : public QObject
{
    Q_OBJECT

public:
    // abort, owned by the caller, cuts a send short; it must be set before
    // the sender goes, which waits for its thread.
    explicit ChannelSender(const std::atomic<bool> &abort, QObject *parent = nullptr);
    ~ChannelSender() override;

    // finished() follows in the calling thread's event loop.
    void send(const ChannelConfig &channel, const ChannelMessage &message);
    bool isBusy() const { return busy; }

signals:
    void finished(ChannelSend::Result result, const QString &text);

private:
    const std::atomic<bool> &abort;
    QThread thread;
    // Lives in the thread: what the sends run in.
    QObject *context;
    bool busy = false;
};

#endif // ZENTIRO_CHANNELSENDER_H
