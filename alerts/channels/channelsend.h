// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_CHANNELSEND_H
#define ZENTIRO_CHANNELSEND_H

#include "alerts/channels/channelconfig.h"
#include "alerts/channels/channelmessage.h"

#include <QString>

#include <atomic>

// One attempt at sending a message through a channel, blocking the calling
// thread (a sender's). The outcome's text is in the program's language and
// holds no secret of the channel.
class ChannelSend
{
public:
    enum class Result { Delivered, Retry, Failed };

    struct Outcome
    {
        Result result = Result::Failed;
        QString text;
    };

    static Outcome send(const ChannelConfig &channel, const ChannelMessage &message, const std::atomic<bool> &abort);

    // text without the channel's secrets or the query of its address
    // (robots' keys go there).
    static QString redacted(const QString &text, const ChannelConfig &channel);

private:
    static Outcome post(const ChannelConfig &channel, const ChannelMessage &message, const std::atomic<bool> &abort);
    static Outcome mail(const ChannelConfig &channel, const ChannelMessage &message, const std::atomic<bool> &abort);
    static Outcome command(const ChannelConfig &channel, const ChannelMessage &message,
                           const std::atomic<bool> &abort);
};

#endif // ZENTIRO_CHANNELSEND_H
