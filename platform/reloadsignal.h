// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_RELOADSIGNAL_H
#define ZENTIRO_RELOADSIGNAL_H

#include <QObject>

// The system's request to read the configuration again (SIGHUP) as a signal
// on the main thread, for the program without a window, which has no
// terminal to lose. Installed after QuitSignals, it takes SIGHUP over from
// it; where the system has no such request, install() does nothing.
class ReloadSignal : public QObject
{
    Q_OBJECT

public:
    explicit ReloadSignal(QObject *parent = nullptr);
    ~ReloadSignal() override;

    // False when the request could not be caught or does not exist.
    bool install();

signals:
    void reloadRequested();

private:
    void onRequest();
};

#endif // ZENTIRO_RELOADSIGNAL_H
