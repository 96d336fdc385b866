// SPDX-License-Identifier: MIT
// The console's control events (Ctrl+C, closing, logging off, shutting down)
// arrive on a thread of the system's; the request is queued to the main one.
#include "platform/quitsignals.h"

#include <QMetaObject>

#include <atomic>

#include <windows.h>

namespace {
std::atomic<QuitSignals *> installed{nullptr};
// Set when the catcher goes: the program is ending, and a late Ctrl+C must
// not cut that short. The handler stays registered to swallow it.
std::atomic<bool> ending{false};

BOOL WINAPI onConsoleControl(DWORD)
{
    if (ending)
        return TRUE;
    QuitSignals *target = installed;
    if (!target)
        return FALSE;
    QMetaObject::invokeMethod(target, [target] { emit target->quitRequested(); }, Qt::QueuedConnection);
    return TRUE;
}
} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {}

QuitSignals::~QuitSignals()
{
    if (installed != this)
        return;
    ending = true;
    installed = nullptr;
}

bool QuitSignals::install()
{
    QuitSignals *none = nullptr;
    if (!installed.compare_exchange_strong(none, this))
        return false;
    ending = false;
    return SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
}

void QuitSignals::onRequest()
{
    emit quitRequested();
}
