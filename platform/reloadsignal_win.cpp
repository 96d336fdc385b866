// SPDX-License-Identifier: MIT
// Windows has no request to read the configuration again; the list file's
// changes still reload it.
#include "platform/reloadsignal.h"

ReloadSignal::ReloadSignal(QObject *parent) : QObject(parent) {}

ReloadSignal::~ReloadSignal() = default;

bool ReloadSignal::install()
{
    return false;
}

void ReloadSignal::onRequest()
{
    emit reloadRequested();
}
