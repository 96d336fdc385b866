// SPDX-License-Identifier: MIT
#include "alerts/channels/channelsender.h"

// Runs sends on a worker thread and hands the outcomes back to the sender's own thread. send()
// posts a call to context, which lives in the worker; the outcome is posted back, and there busy
// is cleared before finished() goes out.
ChannelSender::ChannelSender(const std::atomic<bool> &abort, QObject *parent)
    : QObject(parent)
    , abort(abort)
    , context(new QObject)
{
    context->moveToThread(&thread);
    connect(&thread, &QThread::finished, context, &QObject::deleteLater);
    thread.setObjectName(QStringLiteral("channel sender"));
    thread.start();
}

ChannelSender::~ChannelSender()
{
    // A send in progress must return before quit() takes effect, so wait() lasts that long.
    thread.quit();
    thread.wait();
}

void ChannelSender::send(const ChannelConfig &channel, const ChannelMessage &message)
{
    busy = true;
    ChannelSender *self = this;
    QMetaObject::invokeMethod(context, [self, channel, message, &abort = abort] {
        const ChannelSend::Outcome outcome = ChannelSend::send(channel, message, abort);
        // Dropped with the sender's other posted calls if it went meanwhile
        // (it waits for this thread first).
        QMetaObject::invokeMethod(self, [self, outcome] {
            self->busy = false;
            emit self->finished(outcome.result, outcome.text);
        });
    });
}
