// SPDX-License-Identifier: MIT
// Where there is no session bus: no notifications, and nothing to report.
#include "alerts/desktopnotifier.h"

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::available() const
{
    return false;
}

void DesktopNotifier::notify(const QString &, const QString &, bool, bool) {}
