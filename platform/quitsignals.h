// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_QUITSIGNALS_H
#define ZENTIRO_QUITSIGNALS_H

#include <QObject>

// Turns the system's requests to end the program (SIGTERM and SIGINT, a
// console closing on Windows) into a signal on the main thread, so that the
// program can stop its work and exit cleanly.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the requests could not be caught; they then end the
    // program as they would have anyway.
    bool install();

signals:
    void quitRequested();

private:
    void onRequest();
};

#endif // ZENTIRO_QUITSIGNALS_H
