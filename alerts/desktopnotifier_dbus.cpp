// SPDX-License-Identifier: MIT
// Notifications through the freedesktop.org notification service on the
// session bus, which NotificationBus talks to on a thread of its own.
#include "alerts/desktopnotifier.h"

#include "alerts/notificationbus.h"

#include <QThread>

namespace {
// Closing the window waits no longer for a bus call to end; one still stuck
// then keeps its thread and objects until it returns.
const unsigned long stopWaitMs = 1000;
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent)
{
    thread = new QThread;
    thread->setObjectName(QStringLiteral("notifications"));
    bus = new NotificationBus;
    bus->moveToThread(thread);
    connect(thread, &QThread::started, bus, &NotificationBus::start);
    connect(thread, &QThread::finished, bus, &QObject::deleteLater);
    connect(bus, &NotificationBus::availabilityKnown, this, [this](bool available) { unavailable = !available; },
            Qt::QueuedConnection);
    connect(bus, &NotificationBus::shown, this, [this] {
        failing = false;
        finished();
    }, Qt::QueuedConnection);
    connect(bus, &NotificationBus::notShown, this, [this](const QString &reason) {
        callFailed(reason);
        finished();
    }, Qt::QueuedConnection);
    connect(bus, &NotificationBus::activated, this, &DesktopNotifier::activated, Qt::QueuedConnection);
    thread->start();
}

DesktopNotifier::~DesktopNotifier()
{
    bus->abandon();
    thread->quit();
    if (thread->wait(stopWaitMs)) {
        delete thread;
        return;
    }
    // Stuck in a call: the thread ends when it returns, and takes its objects along.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

bool DesktopNotifier::available() const
{
    return !unavailable;
}

void DesktopNotifier::notify(const QString &summary, const QString &body, bool sound, bool urgent)
{
    const Request request{summary, body, sound, urgent};
    if (sending)
        waiting = request;
    else
        dispatch(request);
}

void DesktopNotifier::dispatch(const Request &request)
{
    sending = true;
    NotificationBus *const target = bus;
    QMetaObject::invokeMethod(bus, [target, request] {
        target->send(request.summary, request.body, request.sound, request.urgent);
    }, Qt::QueuedConnection);
}

void DesktopNotifier::finished()
{
    sending = false;
    if (!waiting)
        return;
    const Request next = *waiting;
    waiting.reset();
    dispatch(next);
}

void DesktopNotifier::callFailed(const QString &reason)
{
    if (failing)
        return;
    failing = true;
    emit failed(reason);
}
