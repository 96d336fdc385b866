// SPDX-License-Identifier: MIT
// The console's control events (Ctrl+C, closing, logging off, shutting down)
// arrive on a thread of the system's; the request is queued to the main one.
#include "platform/quitsignals.h"

#include <QMetaObject>

#include <windows.h>

namespace {
QuitSignals *installed = nullptr;

BOOL WINAPI onConsoleControl(DWORD)
{
    if (!installed)
        return FALSE;
    QuitSignals *target = installed;
    QMetaObject::invokeMethod(target, [target] { emit target->quitRequested(); }, Qt::QueuedConnection);
    return TRUE;
}
} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent) {}

QuitSignals::~QuitSignals()
{
    if (installed != this)
        return;
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    installed = nullptr;
}

bool QuitSignals::install()
{
    if (installed)
        return false;
    installed = this;
    return SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
}

void QuitSignals::onRequest()
{
    emit quitRequested();
}
